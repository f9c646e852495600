// SPDX-License-Identifier: GPL-3.0-or-later
// A small Windows program for the tests of our Windows programs under Wine: it looks at their
// windows from another process, presses their buttons, and plays a host for the preview.
//   ot-probe dialog              the settings dialog: client size, then each control
//   ot-probe click ID            presses the dialog's control ID
//   ot-probe messagebox          the text of the "Open Tobelund" message box; then closes it
//   ot-probe escape              Esc in the dialog, as the keyboard gives it
//   ot-probe window              our program's window: its rectangle and the screen's size
//   ot-probe window-escape       Esc in that window
//   ot-probe host                a host window: prints its handle, reports the child that
//                                appears in it, then goes away
//   ot-probe owner               an owner window for the dialog: prints its handle, then
//                                whether the dialog sits centred on it and keeps it disabled
//   ot-probe console EXE         starts EXE (a console program) in a console of its own, waits
//                                for its window and past its first step, presses Ctrl+C there
//                                and prints the program's exit status
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Polls for up to 15 s.
template <class Find>
HWND wait_for(Find find) {
  for (int i = 0; i < 300; ++i) {
    if (HWND w = find()) return w;
    Sleep(50);
  }
  return nullptr;
}

// The dialog once it is shown, which it is after all its controls are made.
HWND settings_dialog() {
  return wait_for([] {
    HWND w = FindWindowW(L"OpenTobelundSettings", nullptr);
    return w != nullptr && IsWindowVisible(w) ? w : nullptr;
  });
}

int dialog() {
  HWND dlg = settings_dialog();
  if (dlg == nullptr) return std::puts("no dialog"), 1;
  RECT client{};
  GetClientRect(dlg, &client);
  std::printf("client %ld %ld\n", client.right, client.bottom);
  EnumChildWindows(
      dlg,
      [](HWND child, LPARAM parent) -> BOOL {
        wchar_t cls[64], text[128];
        GetClassNameW(child, cls, 64);
        GetWindowTextW(child, text, 128);
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&r), 2);
        const LONG style = GetWindowLongW(child, GWL_STYLE) & 0x1FFFF;
        const bool checked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        std::printf("%s %d \"%s\" %ld %ld %ld %ld style %lx%s\n", utf8(cls).c_str(),
                    GetDlgCtrlID(child), utf8(text).c_str(), r.left, r.top, r.right - r.left,
                    r.bottom - r.top, static_cast<unsigned long>(style),
                    (style & 0xF) == BS_AUTOCHECKBOX && checked ? " ticked" : "");
        return TRUE;
      },
      reinterpret_cast<LPARAM>(dlg));
  return 0;
}

int click(int id) {
  HWND dlg = settings_dialog();
  if (dlg == nullptr) return std::puts("no dialog"), 1;
  HWND control = GetDlgItem(dlg, id);
  if (control == nullptr) return std::puts("no control"), 1;
  SendMessageW(control, BM_CLICK, 0, 0);
  return 0;
}

int messagebox() {
  HWND box = wait_for([] { return FindWindowW(L"#32770", L"Open Tobelund"); });
  if (box == nullptr) return std::puts("no message box"), 1;
  std::string longest;
  HWND button = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[64], text[2048];
    GetClassNameW(child, cls, 64);
    GetWindowTextW(child, text, 2048);
    if (lstrcmpiW(cls, L"Button") == 0 && button == nullptr) button = child;
    if (lstrcmpiW(cls, L"Static") == 0 && utf8(text).size() > longest.size()) longest = utf8(text);
  }
  std::printf("%s\n", longest.c_str());
  std::fflush(stdout);
  // OK, told until the box is gone: one that is still coming up may not take the first. (As a
  // command, not a click: a click on a box that is not the active window may be lost.)
  for (int i = 0; i < 100 && IsWindow(box); ++i) {
    if (button != nullptr) {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    } else {
      PostMessageW(box, WM_CLOSE, 0, 0);
    }
    Sleep(100);
  }
  return IsWindow(box) ? 1 : 0;
}

// A key press as it reaches the window's thread: posted, so that the dialog loop sees it.
void post_key(HWND w, WPARAM key) {
  PostMessageW(w, WM_KEYDOWN, key, 1);
  PostMessageW(w, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

int escape() {
  HWND dlg = settings_dialog();
  if (dlg == nullptr) return std::puts("no dialog"), 1;
  post_key(GetDlgItem(dlg, 101), VK_ESCAPE);
  return 0;
}

HWND program_window() {
  return wait_for([] {
    HWND w = FindWindowW(L"OpenTobelundWindow", nullptr);
    return w != nullptr && IsWindowVisible(w) ? w : nullptr;
  });
}

int window_escape() {
  HWND w = program_window();
  if (w == nullptr) return std::puts("no window"), 1;
  post_key(w, VK_ESCAPE);
  return 0;
}

int window() {
  HWND w = program_window();
  if (w == nullptr) return std::puts("no window"), 1;
  RECT r{}, c{};
  GetWindowRect(w, &r);
  GetClientRect(w, &c);
  std::printf("window %ld %ld %ld %ld client %ld %ld screen %d %d\n", r.left, r.top,
              r.right - r.left, r.bottom - r.top, c.right, c.bottom, GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN));
  return 0;
}

int host() {
  HWND h = CreateWindowExW(0, L"STATIC", L"ot-probe host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                           400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (h == nullptr) return std::puts("no host"), 1;
  RECT client{};
  GetClientRect(h, &client);
  std::printf("host %lld %ld %ld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(h)),
              client.right, client.bottom);
  std::fflush(stdout);
  HWND child = nullptr;
  for (int i = 0; i < 400 && child == nullptr; ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    child = FindWindowExW(h, nullptr, L"OpenTobelundWindow", nullptr);
    if (child == nullptr) Sleep(50);
  }
  if (child == nullptr) return std::puts("no child"), 1;
  RECT r{};
  GetClientRect(child, &r);
  std::printf("child %ld %ld\n", r.right, r.bottom);
  std::fflush(stdout);
  for (int i = 0; i < 30; ++i) {  // the preview runs a moment
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(50);
  }
  DestroyWindow(h);
  std::puts("destroyed");
  return 0;
}

int owner() {
  HWND o = CreateWindowExW(0, L"STATIC", L"ot-probe owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300,
                           200, 500, 400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (o == nullptr) return std::puts("no owner"), 1;
  std::printf("owner %lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(o)));
  HWND dlg = nullptr;
  for (int i = 0; i < 400 && dlg == nullptr; ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    dlg = FindWindowW(L"OpenTobelundSettings", nullptr);
    if (dlg == nullptr || !IsWindowVisible(dlg)) {
      dlg = nullptr;
      Sleep(50);
    }
  }
  if (dlg == nullptr) return std::puts("no dialog"), 1;
  RECT a{}, b{};
  GetWindowRect(o, &a);
  GetWindowRect(dlg, &b);
  const bool centred = std::abs((a.left + a.right) - (b.left + b.right)) <= 1 &&
                       std::abs((a.top + a.bottom) - (b.top + b.bottom)) <= 1;
  std::printf("centred %s, owner enabled %s, dialog owned %s\n", centred ? "yes" : "no",
              IsWindowEnabled(o) ? "yes" : "no", GetWindow(dlg, GW_OWNER) == o ? "yes" : "no");
  SendMessageW(GetDlgItem(dlg, 2), BM_CLICK, 0, 0);
  for (int i = 0; i < 200 && IsWindow(dlg); ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(50);
  }
  for (int i = 0; i < 20; ++i) {  // the dialog's program gives the owner back as it ends
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(50);
  }
  std::printf("after: owner enabled %s\n", IsWindowEnabled(o) ? "yes" : "no");
  DestroyWindow(o);
  return 0;
}

}  // namespace

// The probe itself stays: Ctrl+C reaches every process of the console.
BOOL WINAPI keep_going(DWORD) {
  return TRUE;
}

int console(const char* exe) {
  // A console of our own that the program shares: started from a pipe, Wine gives none that
  // takes control events.
  FreeConsole();
  if (!AllocConsole()) return std::printf("no console (%lu)\n", GetLastError()), 1;
  SetConsoleCtrlHandler(keep_going, TRUE);
  std::wstring line = L"\"";
  for (const char* c = exe; *c != '\0'; ++c) line += static_cast<wchar_t>(*c);
  line += L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return std::puts("not started"), 1;
  }
  if (program_window() == nullptr) return std::puts("no window"), 1;
  Sleep(3000);  // past the first step, which sets the story's date
  // To every process of the console. (Wine refuses Ctrl+Break and single process groups.)
  const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  if (!sent) return std::printf("not sent (%lu)\n", GetLastError()), 1;
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    return std::puts("still running"), 1;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  std::printf("exit %lu\n", status);
  return 0;
}

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "dialog") return dialog();
  if (command == "click" && argc > 2) return click(std::atoi(argv[2]));
  if (command == "messagebox") return messagebox();
  if (command == "escape") return escape();
  if (command == "window") return window();
  if (command == "window-escape") return window_escape();
  if (command == "host") return host();
  if (command == "owner") return owner();
  if (command == "console" && argc > 2) return console(argv[2]);
  std::puts(
      "usage: ot-probe dialog | click ID | escape | messagebox | window | window-escape | host | "
      "owner | console EXE");
  return 2;
}
