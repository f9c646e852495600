// SPDX-License-Identifier: GPL-3.0-or-later
// A PNG file read through libpng and mapped to 4-bit indices against a fixed palette.
#include "authoring/png_import.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ot::fuzz::kMaxInput) return -1;
  static const ot::Palette palette = ot::fuzz::png_palette();
  const auto picture = ot::authoring::read_png({data, size});
  if (picture) static_cast<void>(ot::authoring::to_four_bit(*picture, palette));
  return 0;
}
