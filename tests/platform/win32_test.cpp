// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 backend in this process: a surface shows exactly our pixels, whole or by the
// rectangles that changed, a child window fills its host's client area, and Ctrl+C in the
// console is a close request.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace ot::platform {
namespace {

// Drives the Win32 backend against real windows in this process and reads what is on screen back
// with GDI. The surface test fills the buffer with pattern and presents it whole. It then
// overwrites every pixel but presents only one rectangle, and samples inside that rectangle and
// just outside it. The child test embeds a window in an ordinary host and checks its size, and the
// console test gives the process its own console and sends it Ctrl+C while the loop runs.
std::uint32_t colour_at(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  // COLORREF keeps red in its low byte, so this repacks it as 0x00RRGGBB, the layout of the
  // buffer's pixels.
  return std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c);
}

// Each channel follows a different coordinate, so a wrong offset shows. For example, (40, 17)
// gives 0x185539.
std::uint32_t pattern(int x, int y) {
  return static_cast<std::uint32_t>((x * 7) & 0xFF) << 16 |
         static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 |
         static_cast<std::uint32_t>((x + y) & 0xFF);
}

// Looks a window up by the backend's window class and its title, which gives the raw handle to
// read pixels from.
HWND find(const wchar_t* title) {
  return FindWindowW(L"OpenTobelundWindow", title);
}

TEST(Win32Surface, ShowsOurPixelsWholeAndByChangedRectangles) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  WindowAttributes a;
  a.title = "surface test";
  a.inner_size = {320, 200};
  auto id = (*loop)->create_window(a);
  ASSERT_TRUE(id.has_value()) << id.error();
  HWND hwnd = find(L"surface test");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ((*loop)->inner_size(*id), (Size{320, 200}));
  ASSERT_TRUE((*loop)->create_surface(*id).has_value());

  auto buffer = (*loop)->borrow_buffer(*id, {320, 200});
  ASSERT_TRUE(buffer.has_value());
  EXPECT_FALSE(buffer->kept);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      buffer->pixels[static_cast<std::size_t>(y * 320 + x)] = pattern(x, y);
  }
  ASSERT_TRUE((*loop)->present(*id).has_value());
  for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {40, 17}}) {
    EXPECT_EQ(colour_at(hwnd, x, y), pattern(x, y)) << x << "," << y;
  }

  // Only the rectangle handed over is shown again.
  buffer = (*loop)->borrow_buffer(*id, {320, 200});
  ASSERT_TRUE(buffer.has_value());
  // At the same size the pattern is still in the kept pixels. Every pixel becomes 0x123456, but
  // only changed is handed over.
  EXPECT_TRUE(buffer->kept);
  for (auto& p : buffer->pixels) p = 0x00123456;
  // changed covers x 10 to 39 and y 20 to 24. The checks take its inner corners and the first
  // pixel past each side.
  const Rect changed{10, 20, 30, 5};
  ASSERT_TRUE((*loop)->present(*id, std::span<const Rect>(&changed, 1)).has_value());
  EXPECT_EQ(colour_at(hwnd, 10, 20), 0x123456u);
  EXPECT_EQ(colour_at(hwnd, 39, 24), 0x123456u);
  EXPECT_EQ(colour_at(hwnd, 9, 20), pattern(9, 20));
  EXPECT_EQ(colour_at(hwnd, 40, 24), pattern(40, 24));
  EXPECT_EQ(colour_at(hwnd, 10, 25), pattern(10, 25));
  EXPECT_EQ(colour_at(hwnd, 10, 19), pattern(10, 19));
}

TEST(Win32Surface, AChildFillsItsHostsClientArea) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  // The host is an ordinary visible window of the system STATIC class, made here and not by the
  // backend.
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                              200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  RECT client{};
  GetClientRect(host, &client);
  WindowAttributes a;
  a.title = "child test";
  a.kind = WindowKind::Child;
  a.parent = reinterpret_cast<std::intptr_t>(host);
  auto id = (*loop)->create_window(a);
  ASSERT_TRUE(id.has_value()) << id.error();
  // GetClientRect gives a left and top of 0, so right and bottom are the client width and height
  // the child must take.
  EXPECT_EQ((*loop)->inner_size(*id), (Size{client.right, client.bottom}));
  HWND child = FindWindowExW(host, nullptr, L"OpenTobelundWindow", nullptr);
  EXPECT_NE(child, nullptr);
  EXPECT_TRUE(host_window_exists(reinterpret_cast<std::intptr_t>(host)));
  DestroyWindow(host);
  EXPECT_FALSE(host_window_exists(reinterpret_cast<std::intptr_t>(host)));
  EXPECT_FALSE(host_window_exists(0));
}

// Records what the loop told it; ends on the first close request.
struct CloseRecorder final : LoopHandler {
  std::vector<std::string> seen;
  void resumed(EventLoop& loop) override {
    WindowAttributes a;
    a.title = "console test";
    a.inner_size = {64, 48};
    ASSERT_TRUE(loop.create_window(a).has_value());
    // Once the loop waits, the console is told Ctrl+C.
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  }
  void window_event(EventLoop& loop, WindowId, const WindowEvent& event) override {
    if (event.kind != WindowEvent::Kind::CloseRequested) return;
    seen.push_back("close requested");
    loop.exit();
  }
  void about_to_wait(EventLoop&) override {}
  void loop_exiting(EventLoop&) override { seen.push_back("loop exiting"); }
};

TEST(Win32Console, CtrlCIsACloseRequestAndTheLoopEndsInOrder) {
  // Without our handler the system's own would end this process here.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  CloseRecorder recorder;
  ASSERT_TRUE((*loop)->run(recorder).has_value());
  // The close request must come before loop_exiting.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"close requested", "loop exiting"}));
  FreeConsole();
}

}  // namespace
}  // namespace ot::platform
