// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: read from a file in a directory of its own (an unusable one is rewritten).
#include <fstream>

#include "app/settings.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return -1;
  const std::filesystem::path path = ot::fuzz::scratch_directory() / "TOBELUND.INI";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const ot::Settings settings = ot::read_settings(path);
  // Whatever was read, or the defaults written in its place, reads back the same.
  const auto again = ot::read_settings_file(path);
  if (again && !(*again == settings)) abort();
  return 0;
}
