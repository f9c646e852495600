// SPDX-License-Identifier: GPL-3.0-or-later
// The console program's command line and the screensaver's arguments: arguments are the input
// cut at its zero bytes.
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/saver.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      if (i > start || i < text.size()) args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  static_cast<void>(ot::parse_command_line(args));
  static_cast<void>(ot::parse_saver_arguments(args));
  return 0;
}
