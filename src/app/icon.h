// The program's window icon: a little island with its palm on the sea, drawn here.
#pragma once

#include <cstdint>
#include <span>

namespace ot {

inline constexpr int kIconSize = 64;

// 64 x 64 pixels, red, green, blue, alpha, row by row from the top.
std::span<const std::uint8_t> icon_rgba();

}  // namespace ot
