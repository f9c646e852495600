// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver executable's tables and sounds.
#include "assets/exe.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ot::fuzz::kMaxInput) return -1;
  static_cast<void>(ot::read_executable({data, size}));
  return 0;
}
