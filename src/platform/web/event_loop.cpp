// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop on a page: one window, the page's canvas, and the shared loop order waiting on
// the browser's timers. The loop runs inside a call from the page's script; Asyncify suspends it
// in each wait (emscripten_sleep), so the page stays responsive and the timers and the page's
// events come round. The page's script hands its events in through the exported functions below.
#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/loop_driver.h"
#include "platform/platform.h"

// The browser's side, in platform_web.js.
extern "C" {
int web_canvas_width();
int web_canvas_height();
void web_screen_size(int* size);
void web_canvas_resize(int width, int height);
void web_canvas_put(const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h);
void web_cursor_visible(int visible);
void web_show_error(const char* text);
}

namespace ot::platform {

namespace {

// An event from the page, queued until the loop pumps it.
struct PageEvent {
  enum class Kind : std::uint8_t { Key, Close, Resized } kind = Kind::Key;
  Key key = Key::Other;
};

// The running loop's state; the page's events arriving between runs are dropped.
EventLoopState* g_running = nullptr;

constexpr WindowId kCanvas{1};

}  // namespace

struct EventLoopState {
  LoopDriver driver;
  std::deque<PageEvent> pending;
  bool window_open = false;
  bool surface = false;
  bool whole_present = true;  // the canvas lost its picture (a new size)
  Size buffer_size;
  std::vector<std::uint32_t> buffer;  // 0x00RRGGBB
  std::vector<std::uint32_t> rgba;    // the canvas's bytes: red, green, blue, alpha
};

namespace {

class WebBackend final : public LoopBackend {
 public:
  explicit WebBackend(EventLoopState& state) : s_(state) {}

  void pump_events() override {
    while (!s_.driver.exiting() && !s_.pending.empty()) {
      const PageEvent event = s_.pending.front();
      s_.pending.pop_front();
      if (!s_.window_open) {
        if (event.kind == PageEvent::Kind::Close) s_.driver.close_program(std::nullopt);
        continue;
      }
      switch (event.kind) {
        case PageEvent::Kind::Key: {
          WindowEvent key{WindowEvent::Kind::KeyPressed};
          key.key = event.key;
          s_.driver.send(kCanvas, key);
          key.kind = WindowEvent::Kind::KeyReleased;
          s_.driver.send(kCanvas, key);
          break;
        }
        case PageEvent::Kind::Close:
          s_.driver.close_program(kCanvas);
          break;
        case PageEvent::Kind::Resized:
          s_.whole_present = true;
          s_.driver.request_redraw(kCanvas);
          s_.driver.send(kCanvas, {});
          break;
      }
    }
  }

  void wait_for_events(std::optional<MonotonicTime> deadline) override {
    // The browser's timers run the page meanwhile; an event that comes during the wait is taken
    // at the deadline, at most one step later. Without a deadline the loop looks again now and
    // then.
    const std::int64_t ms = milliseconds_left(deadline);
    if (!s_.pending.empty()) return;
    emscripten_sleep(static_cast<unsigned>(ms < 0 ? 100 : ms));
  }

  std::optional<bool> redraw_whole(WindowId window) override {
    if (window != kCanvas || !s_.window_open) return std::nullopt;
    return s_.whole_present;
  }

 private:
  EventLoopState& s_;
};

void queue(PageEvent event) {
  if (g_running != nullptr) g_running->pending.push_back(event);
}

}  // namespace

bool host_window_exists(HostHandle) {
  return false;
}

void show_error_box(std::string_view text) {
  web_show_error(std::string(text).c_str());
}

EventLoop::EventLoop(std::unique_ptr<EventLoopState> state) : state_(std::move(state)) {}
EventLoop::~EventLoop() {
  if (g_running == state_.get()) g_running = nullptr;
}

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  return std::unique_ptr<EventLoop>(new EventLoop(std::make_unique<EventLoopState>()));
}

std::expected<void, std::string> EventLoop::run(LoopHandler& handler) {
  if (g_running != nullptr) return std::unexpected(std::string("the page runs a show already"));
  g_running = state_.get();
  WebBackend backend(*state_);
  state_->driver.run(*this, handler, backend);
  g_running = nullptr;
  return {};
}

std::expected<WindowId, std::string> EventLoop::create_window(const WindowAttributes&) {
  // Windowed or full screen, the page has its one canvas; full screen is the page's button.
  if (state_->window_open) return std::unexpected(std::string("the page has one canvas"));
  state_->window_open = true;
  return kCanvas;
}

void EventLoop::destroy_window(WindowId window) {
  if (window != kCanvas) return;
  state_->window_open = false;
  state_->surface = false;
}

void EventLoop::request_redraw(WindowId window) {
  state_->driver.request_redraw(window);
}

Size EventLoop::inner_size(WindowId window) const {
  if (window != kCanvas || !state_->window_open) return {};
  return {web_canvas_width(), web_canvas_height()};
}

Size EventLoop::outer_size(WindowId window) const {
  return inner_size(window);
}

void EventLoop::set_outer_position(WindowId, int, int) {}

void EventLoop::set_cursor_visible(WindowId window, bool visible) {
  if (window == kCanvas) web_cursor_visible(visible ? 1 : 0);
}

std::vector<Monitor> EventLoop::monitors() const {
  int size[2] = {0, 0};
  web_screen_size(size);
  return {{{0, 0, std::max(size[0], 1), std::max(size[1], 1)}, true}};
}

void EventLoop::wait_until(MonotonicTime deadline) {
  state_->driver.wait_until(deadline);
}

void EventLoop::exit() {
  state_->driver.exit();
}

std::expected<void, std::string> EventLoop::create_surface(WindowId window) {
  if (window != kCanvas || !state_->window_open) {
    return std::unexpected(std::string("no such window"));
  }
  state_->surface = true;
  return {};
}

void EventLoop::drop_surface(WindowId window) {
  if (window == kCanvas) state_->surface = false;
}

std::expected<EventLoop::Buffer, std::string> EventLoop::borrow_buffer(WindowId window, Size size) {
  EventLoopState& s = *state_;
  if (window != kCanvas || !s.surface) return std::unexpected(std::string("no surface"));
  if (size.width <= 0 || size.height <= 0) return std::unexpected(std::string("empty size"));
  Buffer buffer;
  buffer.kept = s.buffer_size == size;
  if (!buffer.kept) {
    const std::size_t pixels = std::size_t(size.width) * std::size_t(size.height);
    s.buffer.assign(pixels, 0u);
    s.rgba.assign(pixels, 0xFF000000u);
    s.buffer_size = size;
    s.whole_present = true;
    web_canvas_resize(size.width, size.height);
  }
  buffer.pixels = s.buffer;
  return buffer;
}

std::expected<void, std::string> EventLoop::present(WindowId window,
                                                    std::span<const Rect> changed) {
  EventLoopState& s = *state_;
  if (window != kCanvas || s.buffer.empty()) return std::unexpected(std::string("no surface"));
  const Size size = s.buffer_size;
  const Rect whole{0, 0, size.width, size.height};
  if (s.whole_present || changed.empty()) changed = std::span<const Rect>(&whole, 1);
  s.whole_present = false;
  for (const Rect& r : changed) {
    const int x0 = std::clamp(r.x, 0, size.width), x1 = std::clamp(r.x + r.width, 0, size.width);
    const int y0 = std::clamp(r.y, 0, size.height);
    const int y1 = std::clamp(r.y + r.height, 0, size.height);
    if (x0 >= x1 || y0 >= y1) continue;
    for (int y = y0; y < y1; ++y) {
      const std::size_t row = std::size_t(y) * std::size_t(size.width);
      for (std::size_t i = row + std::size_t(x0); i < row + std::size_t(x1); ++i) {
        const std::uint32_t p = s.buffer[i];
        // 0x00RRGGBB to the bytes red, green, blue, alpha in memory (little-endian).
        s.rgba[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      }
    }
    web_canvas_put(reinterpret_cast<const std::uint8_t*>(s.rgba.data()), size.width, size.height,
                   x0, y0, x1 - x0, y1 - y0);
  }
  return {};
}

}  // namespace ot::platform

// The page's script tells the running loop about its events.
extern "C" {

// A key on the page: 1 the screenshot (the page's S key or its button; the browser keeps F12 for
// itself, so the player's F12 comes from here), 2 Escape.
EMSCRIPTEN_KEEPALIVE void ot_web_key(int key) {
  using ot::platform::Key;
  ot::platform::queue({ot::platform::PageEvent::Kind::Key, key == 1   ? Key::F12
                                                           : key == 2 ? Key::Escape
                                                                      : Key::Other});
}

// The page asks the show to end (another data set is about to play).
EMSCRIPTEN_KEEPALIVE void ot_web_close() {
  ot::platform::queue({ot::platform::PageEvent::Kind::Close});
}

// The canvas changed its size on the page, or lost its picture.
EMSCRIPTEN_KEEPALIVE void ot_web_resized() {
  ot::platform::queue({ot::platform::PageEvent::Kind::Resized});
}

}  // extern "C"
