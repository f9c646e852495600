// SPDX-License-Identifier: GPL-3.0-or-later
// Palettes of an unpacked data set: the stored 6-bit values as editable text (a line per index)
// and as a picture of swatches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "std_expected.h"

#include "assets/images.h"

namespace ot::authoring {

inline constexpr std::size_t kPaletteEntries = 256;
inline constexpr std::size_t kPixelColours = 16;  // pixels are 4 bits

using Palette6 = std::array<std::array<std::uint8_t, 3>, kPaletteEntries>;  // stored 6-bit values

Palette to_palette(const Palette6& stored);

// Without a palette resource, pictures use a grey ramp over the sixteen pixel values.
Palette6 grey_palette();

// A VGA chunk's values; missing bytes read as 0, the top two bits of each are dropped.
Palette6 palette_from_chunk(std::span<const std::uint8_t> vga);

std::string palette_text(const Palette6& p);

// Errors name `file` and the line: "ZEBOHUES.pal:3: expected four numbers: index red green blue".
[[nodiscard]] std::expected<Palette6, std::string> read_palette_text(std::string_view text,
                                                                     const std::string& file);

// A PNG of 16 x 16 swatches, one per palette entry.
std::vector<std::uint8_t> palette_swatches(const Palette& palette);

// The colours a 4-bit pixel can take.
std::span<const Colour> pixel_colours(const Palette& palette);

}  // namespace ot::authoring
