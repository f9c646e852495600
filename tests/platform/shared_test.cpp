// SPDX-License-Identifier: GPL-3.0-or-later
// What every backend shares: the redraw flags, the clamp of presented rectangles, the own buffer,
// and the window table as the loop driver asks it (through the headless backend, the smallest).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/shared/surface.h"

namespace ot::platform {
namespace {

using namespace std::chrono_literals;
namespace headless = platform::headless;

// Tests the pieces every backend shares with tables of cases, and the loop's side on the headless
// backend. RedrawFlags records whether a window was exposed or its buffer lost since the last
// present. clamp_to cuts a presented rectangle to the buffer or drops it. OwnBuffer lends pixels,
// keeps them across borrows of one size, and through to_show picks either the changed rectangles
// or the whole buffer. In the HeadlessLoop tests a Recorder answers the loop while
// headless::schedule runs steps at fixed millisecond times, and the recorded redraws, presents and
// closes are compared with the expected ones.
TEST(RedrawFlags, AllOfThePictureUntilAPresentHasShownIt) {
  enum Step { Expose, LoseBuffer, Presented };
  // Each case names steps applied in order to a fresh RedrawFlags, and the exposed and buffer_lost
  // values expected after them.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool exposed, buffer_lost;
  };
  // A new window counts as exposed until its first present, so losing the buffer before any
  // present leaves both flags set. A present clears both, and a second present keeps them clear.
  const Case cases[] = {
      {"a new window has shown nothing", {}, true, false},
      {"a present shows it", {Presented}, false, false},
      {"uncovered again", {Presented, Expose}, true, false},
      {"a new buffer", {Presented, LoseBuffer}, false, true},
      {"both, then shown", {Expose, LoseBuffer, Presented}, false, false},
      {"shown twice", {Presented, Presented}, false, false},
      {"a new buffer of a new window", {LoseBuffer}, true, true},
  };
  for (const Case& c : cases) {
    RedrawFlags flags;
    for (const Step step : c.steps) {
      if (step == Expose) flags.expose();
      if (step == LoseBuffer) flags.lose_buffer();
      if (step == Presented) flags.presented();
    }
    EXPECT_EQ(flags.exposed(), c.exposed) << c.name;
    EXPECT_EQ(flags.buffer_lost(), c.buffer_lost) << c.name;
    EXPECT_EQ(flags.present_all(), c.exposed || c.buffer_lost) << c.name;
  }
}

TEST(ClampTo, KeepsThePartInsideTheBuffer) {
  const Size size{0x134, 0xC8};  // 308 x 200
  struct Case {
    const char* name;
    Rect in;
    std::optional<Rect> out;
  };
  // Clamping keeps the overlap with the 308 x 200 buffer. {-5, -7, 20, 30} loses 5 columns and 7
  // rows, giving {0, 0, 15, 23}. {300, 190, 20, 30} ends at 320 and 220, cut to a width of 8 and a
  // height of 10. {INT_MIN, 3, INT_MAX, 4} ends at -1, left of the buffer, and so gives nullopt.
  const Case cases[] = {
      {"inside", {0x12, 0x34, 0x20, 0x10}, Rect{0x12, 0x34, 0x20, 0x10}},
      {"the whole buffer", {0, 0, 0x134, 0xC8}, Rect{0, 0, 0x134, 0xC8}},
      {"over the left and top edges", {-5, -7, 20, 30}, Rect{0, 0, 15, 23}},
      {"over the right and bottom edges", {300, 190, 20, 30}, Rect{300, 190, 8, 10}},
      {"larger on every side", {-1, -1, 400, 300}, Rect{0, 0, 0x134, 0xC8}},
      {"right of it", {0x134, 0, 10, 10}, std::nullopt},
      {"below it", {0, 0xC8, 10, 10}, std::nullopt},
      {"left of it", {-10, 5, 10, 10}, std::nullopt},
      {"no width", {5, 5, 0, 10}, std::nullopt},
      {"a negative height", {5, 5, 10, -3}, std::nullopt},
      {"edges past the int range", {INT_MAX - 1, 0, INT_MAX, 10}, std::nullopt},
      {"from far left to far right", {INT_MIN, 3, INT_MAX, 4}, std::nullopt},
      {"a huge one over all of it",
       {-0x10000, -0x10000, INT_MAX, INT_MAX},
       Rect{0, 0, 0x134, 0xC8}},
  };
  for (const Case& c : cases) EXPECT_EQ(clamp_to(c.in, size), c.out) << c.name;
  EXPECT_EQ(clamp_to({0, 0, 10, 10}, Size{}), std::nullopt) << "an empty buffer";
}

TEST(OwnBuffer, KeptAtTheSameSizeAndLostAtAnother) {
  OwnBuffer own;
  RedrawFlags redraw;
  redraw.presented();

  // The first borrow at 4 x 3 gives 12 zeroed pixels, not kept, and marks the buffer lost.
  auto buffer = own.borrow({4, 3}, redraw);
  EXPECT_FALSE(buffer.kept);
  EXPECT_TRUE(redraw.buffer_lost());
  ASSERT_EQ(buffer.pixels.size(), 12u);
  EXPECT_EQ(std::count(buffer.pixels.begin(), buffer.pixels.end(), 0u), 12);
  buffer.pixels[5] = 0x123456;
  redraw.presented();

  // A borrow at the same size keeps the pixels, so the marker at pixel 5 survives and the cleared
  // flags stay cleared.
  buffer = own.borrow({4, 3}, redraw);
  EXPECT_TRUE(buffer.kept);
  EXPECT_FALSE(redraw.present_all());
  EXPECT_EQ(buffer.pixels[5], 0x123456u);
  EXPECT_EQ(own.size(), (Size{4, 3}));

  // The same number of pixels in another shape is another buffer.
  buffer = own.borrow({3, 4}, redraw);
  // Shape decides, not pixel count: 3 x 4 gives a new zeroed buffer and marks it lost again.
  EXPECT_FALSE(buffer.kept);
  EXPECT_TRUE(redraw.buffer_lost());
  EXPECT_EQ(buffer.pixels[5], 0u);
  redraw.presented();

  own.drop();
  EXPECT_TRUE(own.empty());
  EXPECT_FALSE(own.borrow({3, 4}, redraw).kept);
  EXPECT_TRUE(redraw.buffer_lost());
}

TEST(OwnBuffer, ShowsTheChangedRectanglesOrAllOfIt) {
  const Rect whole{0, 0, 0x40, 0x30};
  // In the 64 x 48 buffer the first change lies inside. The second, at (62, 47), is cut to 2 x 1,
  // and the third, at x 80, lies right of the buffer and is dropped, which gives clamped.
  const std::vector<Rect> changed{
      {0x10, 0x08, 0x04, 0x02}, {0x3E, 0x2F, 0x10, 0x10}, {0x50, 0, 4, 4}};
  const std::vector<Rect> clamped{{0x10, 0x08, 0x04, 0x02}, {0x3E, 0x2F, 0x02, 0x01}};
  enum Flag { None, Exposed, Lost };
  struct Case {
    const char* name;
    Flag flag;
    std::vector<Rect> changed;
    bool all_asked;
    bool all;
  };
  // Showing all hands over the one whole rectangle. It is chosen when the window was exposed, the
  // buffer was lost, the backend asked, or no rectangle was named.
  const Case cases[] = {
      {"the changes, clamped, those outside left out", None, changed, false, false},
      {"nothing named", None, {}, false, true},
      {"exposed", Exposed, changed, false, true},
      {"the buffer lost", Lost, changed, false, true},
      {"the backend asks", None, changed, true, true},
  };
  for (const Case& c : cases) {
    OwnBuffer own;
    RedrawFlags redraw;
    // The first borrow allocates the 64 x 48 buffer and marks it lost. presented then clears that,
    // so only the case's own flag is set.
    static_cast<void>(own.borrow({whole.width, whole.height}, redraw));
    redraw.presented();
    if (c.flag == Exposed) redraw.expose();
    if (c.flag == Lost) redraw.lose_buffer();
    // to_show both picks what to show and clears the redraw flags, which the last check relies on.
    const auto showing = own.to_show(c.changed, redraw, c.all_asked);
    EXPECT_EQ(showing.all, c.all) << c.name;
    const std::vector<Rect> rects(showing.rects.begin(), showing.rects.end());
    EXPECT_EQ(rects, c.all ? std::vector<Rect>{whole} : clamped) << c.name;
    EXPECT_FALSE(redraw.present_all()) << c.name << ": a present clears the flags";
  }
}

// The loop's side, on the headless backend: what each RedrawRequested says, and where a close
// request of the program goes.
struct Recorder final : LoopHandler {
  std::function<void(EventLoop&)> on_resumed;
  std::function<void(EventLoop&, WindowId)> on_redraw;
  struct Redraw {
    headless::Millis at;
    std::uint32_t window;
    bool whole;
  };
  std::vector<Redraw> redraws;
  std::vector<std::uint32_t> closes;

  void resumed(EventLoop& loop) override { on_resumed(loop); }
  void window_event(EventLoop& loop, WindowId window, const WindowEvent& event) override {
    if (event.kind == WindowEvent::Kind::RedrawRequested) {
      // Each redraw is logged with the headless clock's time, the window's value and whether the
      // event asked for the whole picture.
      redraws.push_back({headless::now(), window.value, event.whole});
      if (on_redraw) on_redraw(loop, window);
    } else if (event.kind == WindowEvent::Kind::CloseRequested) {
      closes.push_back(window.value);
      loop.exit();
    }
  }
  void about_to_wait(EventLoop&) override {}
  void loop_exiting(EventLoop&) override {}
};

struct HeadlessLoop : ::testing::Test {
  // Resetting before and after keeps the headless backend's shared state, read through its free
  // functions such as now and presents, from passing from one test to the next.
  HeadlessLoop() { headless::reset(); }
  ~HeadlessLoop() override { headless::reset(); }

  std::unique_ptr<EventLoop> loop = [] {
    auto created = EventLoop::create();
    EXPECT_TRUE(created.has_value());
    return std::move(*created);
  }();
  Recorder handler;

  WindowId open(EventLoop& l) {
    WindowAttributes a;
    a.inner_size = {64, 48};
    auto id = l.create_window(a);
    EXPECT_TRUE(id.has_value());
    EXPECT_TRUE(l.create_surface(*id).has_value());
    return *id;
  }
  void run() {
    const auto ran = loop->run(handler);
    EXPECT_TRUE(ran.has_value()) << ran.error();
  }
};

TEST_F(HeadlessLoop, ARedrawIsWholeWhenExposedOrTheBufferWasLostUntilPresented) {
  Size size{64, 48};
  const Rect change{8, 4, 2, 2};
  std::optional<WindowId> window;
  handler.on_resumed = [&](EventLoop& l) {
    window = open(l);
    l.request_redraw(*window);
  };
  // As the player does: the buffer at the window's size, the changes presented.
  handler.on_redraw = [&](EventLoop& l, WindowId id) {
    ASSERT_TRUE(l.borrow_buffer(id, size).has_value());
    // Only the 2 x 2 change is handed over. A present of one rectangle therefore means the flags
    // were clear, and a present of none means all was shown.
    ASSERT_TRUE(l.present(id, std::span<const Rect>(&change, 1)).has_value());
  };
  headless::schedule(10ms, [&] { loop->request_redraw(*window); });
  headless::schedule_expose(20ms);
  headless::schedule(30ms, [&] { loop->request_redraw(*window); });
  // At 40 ms the redraw borrows at 32 x 24, so the buffer is lost inside that redraw. The event is
  // not whole, yet the present still shows all.
  headless::schedule(40ms, [&] { size = {32, 24}; });  // a buffer lost on the way
  headless::schedule(40ms, [&] { loop->request_redraw(*window); });
  headless::schedule(50ms, [&] {
    // A borrow at 16 x 12 outside a redraw loses the buffer before the request, so the event at 50
    // ms is already whole.
    ASSERT_TRUE(loop->borrow_buffer(*window, {16, 12}).has_value());  // between two redraws
    loop->request_redraw(*window);
  });
  headless::schedule(60ms, [&] { loop->request_redraw(*window); });
  headless::schedule_close_program(70ms);
  run();

  const std::vector<std::pair<headless::Millis, bool>> expected{
      {0ms, true},   {10ms, false}, {20ms, true}, {30ms, false},
      {40ms, false}, {50ms, true},  {60ms, false}};
  std::vector<std::pair<headless::Millis, bool>> whole;
  for (const auto& r : handler.redraws) whole.emplace_back(r.at, r.whole);
  EXPECT_EQ(whole, expected);
  // Shown whole (no rectangles) when the window or the buffer asked for it, at 40 ms too.
  std::vector<std::pair<headless::Millis, std::size_t>> rects;
  for (const auto& p : headless::presents()) rects.emplace_back(p.at, p.rects.size());
  const std::vector<std::pair<headless::Millis, std::size_t>> expected_rects{
      {0ms, 0}, {10ms, 1}, {20ms, 0}, {30ms, 1}, {40ms, 0}, {50ms, 0}, {60ms, 1}};
  EXPECT_EQ(rects, expected_rects);
}

TEST_F(HeadlessLoop, ACloseOfTheProgramGoesToTheFirstOpenWindowAndGoneWindowsGetNoRedraws) {
  std::vector<WindowId> windows;
  handler.on_resumed = [&](EventLoop& l) {
    for (int i = 0; i < 3; ++i) windows.push_back(open(l));
  };
  headless::schedule(10ms, [&] {
    loop->request_redraw(windows[0]);
    loop->request_redraw(windows[1]);
    // windows[0] is destroyed in the same step in which its redraw was requested, and that pending
    // redraw must not reach it.
    loop->destroy_window(windows[0]);
  });
  headless::schedule_close_program(20ms);
  run();
  ASSERT_EQ(handler.redraws.size(), 1u);
  EXPECT_EQ(handler.redraws[0].window, windows[1].value);
  // The close of the program at 20 ms goes to windows[1], the first window still open, and the
  // Recorder ends the loop there.
  EXPECT_EQ(handler.closes, std::vector<std::uint32_t>{windows[1].value});
}

TEST_F(HeadlessLoop, ACloseOfTheProgramWithoutWindowsEndsTheLoop) {
  handler.on_resumed = [&](EventLoop& l) { l.destroy_window(open(l)); };
  headless::schedule_close_program(10ms);
  run();
  EXPECT_TRUE(handler.closes.empty());
  // With no window to tell, the close of the program itself ends the loop at 10 ms.
  EXPECT_EQ(headless::loop_end(), std::optional<headless::Millis>(10ms));
}

}  // namespace
}  // namespace ot::platform
