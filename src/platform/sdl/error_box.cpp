// SPDX-License-Identifier: GPL-3.0-or-later
// The error box of a system without one of its own: the text goes to standard error as an error
// line, where a terminal or the session's log shows it.
#include <cstdio>

#include "platform/platform.h"

namespace ot::platform {

void show_error_box(std::string_view text) {
  std::fputs("error: ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace ot::platform
