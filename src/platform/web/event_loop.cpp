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
#include "platform/shared/window_table.h"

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

// The page's one canvas: no state of its own beyond the table's.
struct Canvas {};

struct EventLoopState : LoopState<Canvas> {
  std::deque<PageEvent> pending;
  std::vector<std::uint32_t> rgba;  // the canvas's bytes: red, green, blue, alpha
};

LoopDriver& loop_driver(EventLoopState& state) {
  return state.driver;
}

namespace {

class WebBackend final : public LoopBackend {
 public:
  explicit WebBackend(EventLoopState& state) : s_(state) {}

  void pump_events() override {
    while (!s_.driver.exiting() && !s_.pending.empty()) {
      const PageEvent event = s_.pending.front();
      s_.pending.pop_front();
      if (s_.windows.empty()) {
        if (event.kind == PageEvent::Kind::Close) s_.driver.close_program();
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
          s_.driver.close_program();
          break;
        case PageEvent::Kind::Resized:
          s_.expose(kCanvas);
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
  state_->run(*this, handler, backend);
  g_running = nullptr;
  return {};
}

std::expected<WindowId, std::string> EventLoop::create_window(const WindowAttributes&) {
  // Windowed or full screen, the page has its one canvas; full screen is the page's button.
  if (!state_->windows.empty()) return std::unexpected(std::string("the page has one canvas"));
  return state_->windows.add(kCanvas, {}).id;
}

void EventLoop::destroy_window(WindowId window) {
  static_cast<void>(state_->windows.remove(window));
}

Size EventLoop::inner_size(WindowId window) const {
  if (state_->windows.find(window) == nullptr) return {};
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

std::expected<void, std::string> EventLoop::create_surface(WindowId window) {
  return state_->create_own_surface(window);
}

void EventLoop::drop_surface(WindowId window) {
  state_->drop_surface(window);
}

std::expected<EventLoop::Buffer, std::string> EventLoop::borrow_buffer(WindowId window, Size size) {
  auto borrowed = state_->borrow_own_buffer(window, size);
  if (!borrowed) return borrowed;
  const Buffer buffer = *borrowed;
  if (!buffer.kept) {
    state_->rgba.assign(buffer.pixels.size(), 0xFF000000u);
    web_canvas_resize(size.width, size.height);
  }
  return buffer;
}

std::expected<void, std::string> EventLoop::present(WindowId window,
                                                    std::span<const Rect> changed) {
  Surface* surface = state_->surface(window);
  if (surface == nullptr || surface->own.empty()) return std::unexpected(std::string("no surface"));
  const Size size = surface->own.size();
  const auto pixels = surface->own.pixels();
  std::vector<std::uint32_t>& rgba = state_->rgba;
  for (const Rect& r : surface->own.to_show(changed, surface->redraw).rects) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      const std::size_t row = std::size_t(y) * std::size_t(size.width);
      for (std::size_t i = row + std::size_t(r.x); i < row + std::size_t(r.x + r.width); ++i) {
        const std::uint32_t p = pixels[i];
        // 0x00RRGGBB to the bytes red, green, blue, alpha in memory (little-endian).
        rgba[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      }
    }
    web_canvas_put(reinterpret_cast<const std::uint8_t*>(rgba.data()), size.width, size.height, r.x,
                   r.y, r.width, r.height);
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
