// SPDX-License-Identifier: GPL-3.0-or-later
// A build-time helper: writes the program's icon at one size as a PNG for the Linux icon theme,
// so that no binary picture is kept in the tree.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "app/icon.h"
#include "present/png.h"

namespace {

// The icon has a few colours and is either opaque or clear: an indexed PNG (clear as index 0)
// is a quarter of the RGBA one, which matters for our uncompressed PNGs at 256 x 256.
std::vector<std::uint8_t> icon_png(int size) {
  const std::vector<std::uint8_t> rgba = ot::icon_rgba(size);
  const auto side = static_cast<std::uint32_t>(size);
  std::vector<ot::Colour> palette{ot::Colour{}};
  std::vector<std::uint8_t> indices;
  indices.reserve(rgba.size() / 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] == 0) {
      indices.push_back(0);
      continue;
    }
    const ot::Colour colour{rgba[i], rgba[i + 1], rgba[i + 2]};
    const auto found = std::find(palette.begin() + 1, palette.end(), colour);
    if (rgba[i + 3] != 255 || (found == palette.end() && palette.size() == 256)) {
      return ot::encode_png(side, side, ot::PngColour::Rgba, rgba);
    }
    indices.push_back(static_cast<std::uint8_t>(found - palette.begin()));
    if (found == palette.end()) palette.push_back(colour);
  }
  return ot::encode_indexed_png(side, side, palette, true, indices);
}

}  // namespace

int main(int argc, char** argv) {
  int size = 0;
  const std::string_view size_arg = argc == 3 ? argv[1] : "";
  const auto parsed = std::from_chars(size_arg.data(), size_arg.data() + size_arg.size(), size);
  if (argc != 3 || parsed.ec != std::errc{} || parsed.ptr != size_arg.data() + size_arg.size() ||
      ot::icon_rgba(size).empty()) {
    std::fputs("usage: write-icon-png SIZE OUT.png (SIZE 16, 32, 48, 64, 128 or 256)\n", stderr);
    return 2;
  }
  const std::vector<std::uint8_t> png = icon_png(size);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "error: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
