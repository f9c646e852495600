// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver's settings dialog: a window of its own class with a check box a switch and two
// buttons, sized by the monitor's DPI, run by a dialog message loop.
#include <windows.h>
// after windows.h
#include <shellscalingapi.h>

#include "platform/dialog_layout.h"
#include "platform/platform.h"
#include "platform/win32/windows_text.h"

namespace ot::platform {

namespace {

// RegisterClassW fails if this class is already registered. So while one dialog is open, a second
// call returns false at once, and each call unregisters the class when it ends.
constexpr wchar_t kClass[] = L"OpenTobelundSettings";

// Where OK puts the boxes, and whether it did; set before the dialog is made.
std::span<bool> dialog_values;
// Only the OK branch sets this. Cancel, WM_CLOSE and a failed creation all leave it false.
bool dialog_confirmed = false;

// The OK branch reads each switch by id kSwitchFirstId + k before DestroyWindow, because
// destroying the dialog also destroys its child controls. WM_DESTROY posts the quit message that
// ends the loop in run_switches_dialog.
LRESULT CALLBACK dialog_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kOkId) {
        for (std::size_t k = 0; k < dialog_values.size(); ++k) {
          dialog_values[k] =
              IsDlgButtonChecked(hwnd, kSwitchFirstId + static_cast<int>(k)) == BST_CHECKED;
        }
        dialog_confirmed = true;
        DestroyWindow(hwnd);
      } else if (LOWORD(wparam) == kCancelId) {
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool run_switches_dialog(std::span<const std::string_view> labels, std::span<bool> values,
                         HostHandle owner_handle) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);  // may be so already
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = dialog_procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClass;
  if (RegisterClassW(&wc) == 0) return false;

  HWND owner = reinterpret_cast<HWND>(static_cast<std::intptr_t>(owner_handle));
  // With no owner, or a handle that no longer names a window, the dialog centres on the primary
  // screen and no window is disabled.
  if (owner_handle == 0 || !IsWindow(owner)) owner = nullptr;
  const HMONITOR monitor = owner != nullptr ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                            : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT dpi_x = 0, dpi_y = 0;
  // Falls back to 96 when the query fails or reports an x DPI of zero.
  int dpi = 96;
  if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x != 0) {
    dpi = static_cast<int>(dpi_x);
  }
  const DialogLayout layout = dialog_layout(dpi, labels);

  constexpr DWORD kStyle = WS_POPUPWINDOW | WS_DLGFRAME;
  constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
  RECT outer{0, 0, layout.client_width, layout.client_height};
  // Grows the client rectangle by the frame and caption at this DPI, so ow and oh are the outer
  // size to create.
  AdjustWindowRectExForDpi(&outer, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi));
  const int ow = outer.right - outer.left;
  const int oh = outer.bottom - outer.top;
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner != nullptr) GetWindowRect(owner, &around);
  // Centres on the owner or the screen. For example, a screen 1920 wide and a dialog 400 wide give
  // x = (0 + 1920 - 400) / 2 = 760.
  const int x = (around.left + around.right - ow) / 2;
  const int y = (around.top + around.bottom - oh) / 2;

  // Set before creation so that OK writes into this call's span. The reset keeps an earlier OK
  // from counting for this call.
  dialog_values = values;
  dialog_confirmed = false;
  HWND dialog = CreateWindowExW(kExStyle, kClass, L"Open Tobelund", kStyle, x, y, ow, oh, owner,
                                nullptr, instance, nullptr);
  if (dialog == nullptr) {
    // Unregistered here too, so that a later call can register the class again.
    UnregisterClassW(kClass, instance);
    return false;
  }

  HFONT font = nullptr;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                 static_cast<UINT>(dpi))) {
    font = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  // Only a font created here is deleted at the end. The stock font is never deleted.
  const bool own_font = font != nullptr;
  if (!own_font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

  for (const DialogControl& c : layout.controls) {
    HWND control =
        CreateWindowExW(0, wide(c.class_name).c_str(), wide(c.text).c_str(),
                        WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.width, c.height, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    // A control that fails to be created is skipped, and the dialog still runs without it.
    if (control == nullptr) continue;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Only ids inside the range of values get a check state. Any other control keeps its default.
    if (c.id >= kSwitchFirstId && c.id < kSwitchFirstId + static_cast<int>(values.size())) {
      const bool on = values[static_cast<std::size_t>(c.id - kSwitchFirstId)];
      SendMessageW(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  // Disabling the owner makes the dialog modal. It is enabled again before focus goes back to it.
  if (owner != nullptr) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
  SetForegroundWindow(dialog);
  SetFocus(GetDlgItem(dialog, kSwitchFirstId));

  MSG message;
  // GetMessageW returns 0 on the quit message and -1 on error, and either one ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The IsWindow test is needed because the dialog is destroyed before the quit message arrives.
    // IsDialogMessageW handles Tab and the other dialog keys.
    if (IsWindow(dialog) && IsDialogMessageW(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  if (owner != nullptr) {
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  UnregisterClassW(kClass, instance);
  if (own_font) DeleteObject(font);
  return dialog_confirmed;
}

}  // namespace ot::platform
