// SPDX-License-Identifier: GPL-3.0-or-later
// A build-time helper: writes the program's icon as a PNG for the Linux icon theme, so that no
// binary picture is kept in the tree.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "app/icon.h"
#include "present/png.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write-icon-png OUT.png\n", stderr);
    return 2;
  }
  const std::vector<std::uint8_t> png =
      ot::encode_png(ot::kIconSize, ot::kIconSize, ot::PngColour::Rgba, ot::icon_rgba());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "error: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
