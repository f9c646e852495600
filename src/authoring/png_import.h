// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files read through libpng, and their pixels as the 4-bit palette indices of our pictures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets/images.h"
#include "std_expected.h"

namespace ot::authoring {

// Larger pictures are refused before their pixels are allocated: a bitmap holds at most 32 Mi
// 4-bit pixels, a screen 640 x 480.
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{16} << 20;

struct PngPicture {
  std::uint32_t width = 0, height = 0;
  bool indexed = false;              // colour type 3: `pixels` holds one palette index a pixel
  std::vector<std::uint8_t> pixels;  // indexed: indices; otherwise RGBA, 4 bytes a pixel
};

// Any PNG libpng reads (indexed of any bit depth, grey, grey+alpha, RGB, RGBA, 16-bit): indexed
// pictures keep their indices, the rest become 8-bit RGBA (tRNS applied). Errors are short texts
// such as "not a PNG file", "truncated PNG file", "PNG picture too large" or libpng's message.
[[nodiscard]] std::expected<PngPicture, std::string> read_png(std::span<const std::uint8_t> file);

// The picture's pixels as 4-bit palette indices (0..15), one byte each, row-major.
// Indexed pictures: the index is taken as it is; one above 15 is an error
//   "pixel (x, y) has index N; pixels are 4 bits (0 to 15)".
// Other pictures: alpha 0 gives index 0; alpha 255 is matched exactly against palette entries
//   1..15 first, then 0 (index 0 is transparent in bitmaps); no match is an error
//   "pixel (x, y) has colour #rrggbb, which is not in the palette"; alpha between is an error
//   "pixel (x, y) is partly transparent".
// The first bad pixel in row-major order is the one reported.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> to_four_bit(
    const PngPicture& picture, const Palette& palette);

}  // namespace ot::authoring
