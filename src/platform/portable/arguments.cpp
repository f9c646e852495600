// SPDX-License-Identifier: GPL-3.0-or-later
// The program's arguments where the system already gives them as UTF-8 bytes and standard
// streams translate nothing (every system but Windows).
#include "platform/platform.h"

namespace ot::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void binary_standard_streams() {}

}  // namespace ot::platform
