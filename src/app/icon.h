// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon: a little island with its palm on the sea, drawn here at every size the
// icon theme asks for.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ot {

inline constexpr int kIconSize = 64;

// The sizes installed in the icon theme: the small ones drawn for their size, the large ones
// the 64 x 64 enlarged.
inline constexpr std::array<int, 6> kThemeIconSizes{16, 32, 48, 64, 128, 256};

// 64 x 64 pixels, red, green, blue, alpha, row by row from the top: the window's icon.
std::span<const std::uint8_t> icon_rgba();

// The icon at `size` x `size`, one of kThemeIconSizes, in the same layout; empty for any other
// size.
std::vector<std::uint8_t> icon_rgba(int size);

}  // namespace ot
