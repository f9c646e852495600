// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop, windows and framebuffer surfaces on Win32: a window class of our own, a
// message loop that sleeps in MsgWaitForMultipleObjectsEx until the next step is due, and our
// 0x00RRGGBB buffer shown through a top-down 32-bit DIB, one to one.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>

#include "platform/loop_driver.h"
#include "platform/platform.h"
#include "platform/shared/window_table.h"
#include "platform/win32/windows_text.h"

namespace ot::platform {

namespace {

// Registered by create, used for every window made here, and unregistered by the destructor.
constexpr wchar_t kWindowClass[] = L"OpenTobelundWindow";

// Posted to the loop's thread when the console asks the program to end.
constexpr UINT kConsoleEnd = WM_APP + 1;
// The thread of the running loop (0: none), and an event set once the loop has ended.
std::atomic<DWORD> console_loop_thread{0};
// Created by the first run and kept for later runs: each run resets it at the start and sets it at
// the end.
HANDLE console_loop_ended = nullptr;

// Ctrl+C, Ctrl+Break and closing the console window end the program as Escape does, so that the
// settings are written back: the loop gets a close request. The system runs this on a thread of
// its own and, for the closing of the console, ends the process as soon as it returns, so that
// case waits (a few seconds at most) until the loop has ended.
BOOL WINAPI console_control(DWORD type) {
  // The message is posted to the thread, not to a window, so pump_events recognises it by a null
  // hwnd. Returning FALSE when no loop runs, or when the post fails, passes the event on to the
  // next handler, by default the system's.
  const DWORD thread = console_loop_thread.load();
  if (thread == 0 || !PostThreadMessageW(thread, kConsoleEnd, 0, 0)) return FALSE;
  // Ctrl+C and Ctrl+Break return at once. Only the three ending events wait, for at most 4000 ms,
  // for the loop to set the event.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(console_loop_ended, 4000);
  }
  return TRUE;
}

// GetLastError is read first so the calls below cannot change it. When the system has a message,
// that message, with trailing newlines, spaces and full stops trimmed, replaces the "what failed
// (code)" text entirely; otherwise the code text is returned.
std::string last_error_text(const char* what) {
  const DWORD error = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string out = std::string(what) + " failed (" + std::to_string(error) + ")";
  if (text != nullptr) {
    std::string message = utf8(text);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
    if (!message.empty()) out = message;
  }
  return out;
}

// Only Escape and F12 are told apart; every other key arrives as Key::Other.
Key logical_key(WPARAM vk) {
  switch (vk) {
    case VK_ESCAPE:
      return Key::Escape;
    case VK_F12:
      return Key::F12;
    default:
      return Key::Other;
  }
}

// A window's icon from our 64 x 64 RGBA pixels.
HICON make_icon(const Icon& icon) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = Icon::kSize;
  // Negative height makes the DIB top-down, so its row 0 is the icon's first rgba row.
  header.bV5Height = -Icon::kSize;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint32_t*>(bits);
  for (std::size_t i = 0; i < std::size_t{Icon::kSize} * Icon::kSize; ++i) {
    const std::uint8_t* p = &icon.rgba[4 * i];
    // Each RGBA quad becomes 0xAARRGGBB to match the masks above. For example, r 0x10, g 0x20, b
    // 0x30, a 0xFF give 0xFF102030.
    out[i] =
        std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  HBITMAP mask = CreateBitmap(Icon::kSize, Icon::kSize, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON result = CreateIconIndirect(&info);
  // CreateIconIndirect copies the bitmaps it is given, so both are deleted right away whether or
  // not it succeeded.
  DeleteObject(colour);
  DeleteObject(mask);
  return result;
}

}  // namespace

// What a window of ours keeps beside the table's part.
struct Win32Window {
  HWND hwnd = nullptr;
  // Read by WM_SETCURSOR to hide the cursor over the client area.
  bool cursor_visible = true;
  // Read by WM_GETMINMAXINFO; a width of 0 or less means no minimum is applied.
  Size min_inner;
  // Owned by this entry and destroyed by let_go; the window keeps using it through WM_SETICON
  // until then.
  HICON icon = nullptr;
};

struct EventLoopState : LoopState<Win32Window> {
  // Starts at 1 and only grows, so an id is not reused after its window is destroyed.
  std::uint32_t next_id = 1;
  HINSTANCE instance = nullptr;

  // Maps an HWND back to its table entry by comparing handles. It gives null for a window that is
  // not in the table.
  WindowTable<Win32Window>::Window* find(HWND hwnd) {
    return windows.find_native([hwnd](const Win32Window& w) { return w.hwnd == hwnd; });
  }
};

LoopDriver& loop_driver(EventLoopState& state) {
  return state.driver;
}

namespace {

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // GWLP_USERDATA is set only after the window is in the table, and let_go clears it. Messages
  // sent during CreateWindowExW, or after let_go, therefore find no state and go to
  // DefWindowProcW.
  auto* state = reinterpret_cast<EventLoopState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto* entry = state != nullptr ? state->find(hwnd) : nullptr;
  if (entry == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  const WindowId id = entry->id;
  const Win32Window& w = entry->native;
  LoopDriver& driver = state->driver;
  using Kind = WindowEvent::Kind;
  switch (message) {
    case WM_CLOSE:
      driver.send(id, {Kind::CloseRequested});
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint validate the update region so WM_PAINT stops repeating; the
      // drawing itself comes from expose and present.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      state->expose(id);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // every pixel is ours
    case WM_SIZE:
      state->expose(id);
      return 0;
    case WM_SETCURSOR:
      // Hides the cursor only over the client area; over the frame the default handling sets the
      // usual cursor.
      if (LOWORD(lparam) == HTCLIENT && !w.cursor_visible) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_GETMINMAXINFO:
      if (w.min_inner.width > 0) {
        RECT r{0, 0, w.min_inner.width, w.min_inner.height};
        // Turns the minimum inner size into an outer size for this window's current style and DPI,
        // so the frame is added on top of it.
        AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)),
                                 GetDpiForWindow(hwnd));
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      WindowEvent e{Kind::KeyPressed};
      e.key = logical_key(wparam);
      driver.send(id, e);
      // System keys still reach DefWindowProcW after the event is sent, so their default handling
      // stays.
      if (message == WM_SYSKEYDOWN) break;  // Alt+F4 and the like as usual
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      WindowEvent e{Kind::KeyReleased};
      e.key = logical_key(wparam);
      driver.send(id, e);
      if (message == WM_SYSKEYUP) break;
      return 0;
    }
    case WM_MOUSEMOVE: {
      WindowEvent e{Kind::CursorMoved};
      e.x = GET_X_LPARAM(lparam);
      e.y = GET_Y_LPARAM(lparam);
      driver.send(id, e);
      return 0;
    }
    // Wheel and button messages send only the event kind, with no amount, button or position.
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      driver.send(id, {Kind::MouseWheel});
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      driver.send(id, {Kind::ButtonPressed});
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
      driver.send(id, {Kind::ButtonReleased});
      return 0;
    case WM_SETFOCUS:
      driver.send(id, {Kind::FocusGained});
      return 0;
    case WM_KILLFOCUS:
      driver.send(id, {Kind::FocusLost});
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

EventLoop::EventLoop(std::unique_ptr<EventLoopState> state) : state_(std::move(state)) {}

namespace {

void let_go(const Win32Window& w) {
  // The user data is cleared before DestroyWindow, so the messages it sends take the
  // DefWindowProcW path and no event is sent for a window leaving the table.
  SetWindowLongPtrW(w.hwnd, GWLP_USERDATA, 0);
  DestroyWindow(w.hwnd);
  if (w.icon != nullptr) DestroyIcon(w.icon);
}

}  // namespace

EventLoop::~EventLoop() {
  // Every window of the class is destroyed first, because UnregisterClassW fails while windows of
  // the class exist.
  for (auto& w : state_->windows) let_go(w.native);
  UnregisterClassW(kWindowClass, state_->instance);
}

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  // The manifest asks for this too; where the process is per-monitor aware already the call
  // fails, harmlessly.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  auto state = std::make_unique<EventLoopState>();
  state->instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_procedure;
  wc.hInstance = state->instance;
  // Resource 1 of the executable is the class icon; windows given an Icon replace it with
  // WM_SETICON.
  wc.hIcon = LoadIconW(state->instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kWindowClass;
  if (RegisterClassExW(&wc) == 0) return std::unexpected(last_error_text("RegisterClassExW"));
  return std::unique_ptr<EventLoop>(new EventLoop(std::move(state)));
}

namespace {

class Win32Backend final : public LoopBackend {
 public:
  explicit Win32Backend(EventLoopState& state) : s_(state) {}

  // Takes every queued message without waiting, and stops early once the driver is exiting.
  // WM_QUIT ends the loop for good.
  void pump_events() override {
    MSG message;
    while (!s_.driver.exiting() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        s_.driver.exit();
        break;
      }
      // A thread message has no window, so DispatchMessageW could not deliver it; it is handled
      // here instead.
      if (message.hwnd == nullptr && message.message == kConsoleEnd) {
        // A close request of the program, as SIGINT and SIGTERM give on other systems.
        s_.driver.close_program();
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void wait_for_events(std::optional<MonotonicTime> deadline) override {
    const std::int64_t left = milliseconds_left(deadline);
    // A negative remainder waits without limit, and zero skips the wait. MWMO_INPUTAVAILABLE also
    // returns when input is already queued but was seen before.
    const DWORD timeout = left < 0 ? INFINITE : static_cast<DWORD>(left);
    if (timeout != 0) {
      MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }

 private:
  EventLoopState& s_;
};

}  // namespace

std::expected<void, std::string> EventLoop::run(LoopHandler& handler) {
  // Before the run, the thread id is published so console_control can post to this loop. After the
  // run it is cleared, and the ended event is set to release a console_control that is waiting.
  // The handler stays registered, but returns FALSE while the thread id is 0. The run always
  // reports success.
  if (console_loop_ended == nullptr)
    console_loop_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(console_loop_ended);
  console_loop_thread = GetCurrentThreadId();
  SetConsoleCtrlHandler(console_control, TRUE);
  Win32Backend backend(*state_);
  state_->run(*this, handler, backend);
  console_loop_thread = 0;
  SetEvent(console_loop_ended);
  return {};
}

std::expected<WindowId, std::string> EventLoop::create_window(const WindowAttributes& a) {
  EventLoopState& s = *state_;
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD ex_style = 0;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
  HWND parent = nullptr;
  switch (a.kind) {
    case WindowKind::Windowed: {
      // Each side is clamped to at least 1. The frame is sized for the system DPI here; the exact
      // inner size is set once the window exists.
      RECT r{0, 0, std::max(a.inner_size.width, 1), std::max(a.inner_size.height, 1)};
      AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, GetDpiForSystem());
      w = r.right - r.left;
      h = r.bottom - r.top;
      break;
    }
    case WindowKind::Fullscreen: {
      const std::vector<Monitor> all = monitors();
      if (all.empty()) return std::unexpected(std::string("no monitor"));
      // An explicit index is used as given. Without one, the index of the last monitor flagged
      // primary is used, or 0 if none is flagged.
      std::size_t index = a.monitor.value_or(0);
      if (!a.monitor) {
        for (std::size_t i = 0; i < all.size(); ++i) {
          if (all[i].primary) index = i;
        }
      }
      if (index >= all.size()) return std::unexpected(std::string("no such monitor"));
      style = WS_POPUP;
      ex_style = WS_EX_TOPMOST;
      x = all[index].bounds.x;
      y = all[index].bounds.y;
      w = all[index].bounds.width;
      h = all[index].bounds.height;
      break;
    }
    case WindowKind::Child: {
      // The host handle carries the HWND value as an integer.
      parent = reinterpret_cast<HWND>(static_cast<std::intptr_t>(a.parent));
      RECT client{};
      if (!IsWindow(parent) || !GetClientRect(parent, &client)) {
        return std::unexpected(std::string("the host window is gone"));
      }
      style = WS_CHILD;
      x = 0;
      y = 0;
      // A child window fills the host's client area and is at least 1 by 1.
      w = std::max<int>(client.right - client.left, 1);
      h = std::max<int>(client.bottom - client.top, 1);
      break;
    }
  }
  const std::wstring title = wide(a.title);
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, title.c_str(), style, x, y, w, h, parent,
                              nullptr, s.instance, nullptr);
  if (hwnd == nullptr) return std::unexpected(last_error_text("CreateWindowExW"));
  Win32Window entry;
  entry.hwnd = hwnd;
  entry.min_inner = a.min_inner_size;
  if (a.icon != nullptr && a.icon->rgba.size() == std::size_t{Icon::kSize} * Icon::kSize * 4) {
    entry.icon = make_icon(*a.icon);
    if (entry.icon != nullptr) {
      SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(entry.icon));
      SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(entry.icon));
    }
  }
  // Added to the table before the user data is set, so from here on window_procedure finds this
  // entry.
  const WindowId id = s.windows.add(WindowId{s.next_id++}, entry).id;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
  if (a.kind == WindowKind::Windowed) {
    // The inner size exactly, whatever the frame of this monitor's DPI takes.
    RECT client{}, outer{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &outer);
    // For example, if 800 by 600 was asked for and the client area came out 798 by 598 at this
    // monitor's DPI, the outer size grows by 2 by 2.
    const int dw = a.inner_size.width - (client.right - client.left);
    const int dh = a.inner_size.height - (client.bottom - client.top);
    if (dw != 0 || dh != 0) {
      SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left + dw,
                   outer.bottom - outer.top + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  ShowWindow(hwnd, SW_SHOW);
  // Child windows are not brought to the foreground.
  if (a.kind != WindowKind::Child) SetForegroundWindow(hwnd);
  return id;
}

void EventLoop::destroy_window(WindowId id) {
  if (const auto w = state_->windows.remove(id)) let_go(*w);
}

Size EventLoop::inner_size(WindowId id) const {
  const auto* w = state_->windows.find(id);
  // A minimised window, or an unknown id, gives an empty Size.
  if (w == nullptr || IsIconic(w->native.hwnd)) return {};
  RECT r{};
  GetClientRect(w->native.hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}

Size EventLoop::outer_size(WindowId id) const {
  const auto* w = state_->windows.find(id);
  if (w == nullptr) return {};
  RECT r{};
  GetWindowRect(w->native.hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}

void EventLoop::set_outer_position(WindowId id, int x, int y) {
  if (const auto* w = state_->windows.find(id)) {
    SetWindowPos(w->native.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void EventLoop::set_cursor_visible(WindowId id, bool visible) {
  if (auto* w = state_->windows.find(id)) {
    w->native.cursor_visible = visible;
    POINT p{};
    // The cursor changes now only if it is over this window; otherwise WM_SETCURSOR applies the
    // flag when the cursor next enters.
    if (GetCursorPos(&p) && WindowFromPoint(p) == w->native.hwnd) {
      SetCursor(visible ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
    }
  }
}

std::vector<Monitor> EventLoop::monitors() const {
  std::vector<Monitor> out;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(monitor, &info)) {
          const RECT& r = info.rcMonitor;
          reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
              {{r.left, r.top, r.right - r.left, r.bottom - r.top},
               (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::expected<void, std::string> EventLoop::create_surface(WindowId id) {
  auto made = state_->create_own_surface(id);
  // A new surface is marked exposed, so the next present has its redraw state to show.
  if (made) state_->surface(id)->redraw.expose();
  return made;
}

void EventLoop::drop_surface(WindowId id) {
  state_->drop_surface(id);
}

std::expected<EventLoop::Buffer, std::string> EventLoop::borrow_buffer(WindowId id, Size size) {
  return state_->borrow_own_buffer(id, size);
}

std::expected<void, std::string> EventLoop::present(WindowId id, std::span<const Rect> changed) {
  auto* w = state_->windows.find(id);
  if (w == nullptr || !w->surface.exists || w->surface.own.empty()) {
    return std::unexpected(std::string("no surface"));
  }
  Surface& surface = w->surface;
  const Size size = surface.own.size();
  const HWND hwnd = w->native.hwnd;
  const auto showing = surface.own.to_show(changed, surface.redraw);
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return std::unexpected(last_error_text("GetDC"));
  bool ok = true;
  for (const Rect& r : showing.rects) {
    // A DIB of just these rows, top down, so that the source rectangle starts at its row 0.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // The width is the full buffer width so each row has the right stride, while the height is
    // only r.height rows. For example, with r at x 10, y 100, 50 by 20 and a width of 640, rows
    // start at pixel 64000, and the source (10, 0) is copied to the destination (10, 100).
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -r.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t* rows =
        surface.own.pixels().data() + std::size_t(r.y) * std::size_t(size.width);
    // The call comes before && ok, so every rectangle is still drawn after one has failed, and ok
    // keeps any failure.
    ok = StretchDIBits(dc, r.x, r.y, r.width, r.height, r.x, 0, r.width, r.height, rows, &info,
                       DIB_RGB_COLORS, SRCCOPY) != 0 &&
         ok;
  }
  ReleaseDC(hwnd, dc);
  if (!ok) return std::unexpected(std::string("StretchDIBits failed"));
  return {};
}

bool host_window_exists(HostHandle handle) {
  // A zero handle is never a window; otherwise IsWindow checks whether the handle still names one.
  return handle != 0 && IsWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)));
}

}  // namespace ot::platform
