// SPDX-License-Identifier: GPL-3.0-or-later
// The error box: a modal message box of no window, in front of everything.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/windows_text.h"

namespace ot::platform {

void show_error_box(std::string_view text) {
  MessageBoxW(nullptr, wide(text).c_str(), L"Open Tobelund",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace ot::platform
