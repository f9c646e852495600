// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend: the whole platform interface without a window system, driven by the
// script in headless.h. Nothing here sleeps: waiting moves the scripted clock.
#include "platform/headless/headless.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "platform/loop_driver.h"
#include "platform/shared/window_table.h"

namespace ot::platform {

namespace headless {
namespace {

// An arbitrary origin, far from the clock's zero.
constexpr MonotonicTime kOrigin = MonotonicTime{} + std::chrono::hours(1000);

// A scheduled expose: pump_events passes the window to the loop state's expose, then sends it a
// default-constructed event.
struct Expose {};
// A scheduled close request of the whole program; its window index is ignored.
struct CloseProgram {};
// One scheduled entry. Window counts created windows from 0 and becomes id window + 1 when the
// entry is due.
struct Item {
  Millis at;
  std::size_t window = 0;
  std::variant<WindowEvent, Expose, CloseProgram, std::function<void()>> what;
};

// The process-wide state: the inputs set by the controls, the scripted clock, and the record of
// what the loop did.
struct Script {
  std::vector<Monitor> monitors;
  LocalDateTime local{2026, 12, 12, 12, 0};
  std::uint64_t file_time = 134100000000000000ull;
  Millis limit = std::chrono::minutes(10);
  std::vector<Item> items;  // by time, then in the order scheduled
  // Milliseconds since kOrigin; only wait_for_events moves it, and never backwards.
  Millis now{0};

  std::vector<WindowRecord> windows;
  std::vector<PresentRecord> presents;
  std::vector<Millis> wake_ups;
  std::optional<Millis> loop_end;
  std::string loop_error;
  std::vector<std::string> error_boxes;
};

// Built on first use with the same single primary 1024 x 768 monitor that reset sets.
Script& script() {
  static Script s = [] {
    Script fresh;
    fresh.monitors = {{{0, 0, 1024, 768}, true}};
    return fresh;
  }();
  return s;
}

void add(Item item) {
  auto& items = script().items;
  // upper_bound places the item after every item with the same time, so equal times run in the
  // order they were scheduled.
  const auto at = std::ranges::upper_bound(items, item.at, {}, &Item::at);
  items.insert(at, std::move(item));
}

}  // namespace

// Replaces the script, the record and the clock together, so nothing from an earlier run remains.
void reset() {
  script() = Script{};
  script().monitors = {{{0, 0, 1024, 768}, true}};
}
void set_monitors(std::vector<Monitor> monitors) {
  script().monitors = std::move(monitors);
}
void set_local_date_time(LocalDateTime time) {
  script().local = time;
}
void set_wall_clock_file_time(std::uint64_t file_time) {
  script().file_time = file_time;
}
void set_time_limit(Millis limit) {
  script().limit = limit;
}
void schedule(Millis at, const WindowEvent& event, std::size_t window) {
  add({at, window, event});
}
void schedule_expose(Millis at, std::size_t window) {
  add({at, window, Expose{}});
}
void schedule_close_program(Millis at) {
  add({at, 0, CloseProgram{}});
}
void schedule(Millis at, std::function<void()> action) {
  add({at, 0, std::move(action)});
}
Millis now() {
  return script().now;
}
const std::vector<WindowRecord>& windows() {
  return script().windows;
}
const std::vector<PresentRecord>& presents() {
  return script().presents;
}
std::optional<Millis> loop_end() {
  return script().loop_end;
}
const std::string& loop_error() {
  return script().loop_error;
}
const std::vector<std::string>& error_boxes() {
  return script().error_boxes;
}
const std::vector<Millis>& wake_ups() {
  return script().wake_ups;
}

}  // namespace headless

using headless::Millis;
using headless::script;

// The monotonic clock is the scripted one offset by kOrigin, so a deadline converts back by
// subtracting kOrigin.
MonotonicTime monotonic_now() {
  return headless::kOrigin + script().now;
}
std::uint64_t wall_clock_file_time() {
  return script().file_time;
}
LocalDateTime local_date_time() {
  return script().local;
}
void show_error_box(std::string_view text) {
  script().error_boxes.emplace_back(text);
}
bool host_window_exists(HostHandle) {
  return false;
}

// Window ids are the records' indices plus one; the table holds the open ones.
struct EventLoopState : LoopState<std::size_t> {
  // Null unless the id is in the open-window table; destroyed windows keep their records but lose
  // their entry.
  headless::WindowRecord* record(WindowId id) {
    return windows.find(id) == nullptr ? nullptr : &script().windows[id.value - 1];
  }
};

LoopDriver& loop_driver(EventLoopState& state) {
  return state.driver;
}

namespace {

class HeadlessBackend final : public LoopBackend {
 public:
  explicit HeadlessBackend(EventLoopState& state) : s_(state) {}

  void pump_events() override {
    auto& items = script().items;
    // Due items run in order until the driver is exiting; items for windows that are not open are
    // dropped.
    while (!s_.driver.exiting() && !items.empty() && items.front().at <= script().now) {
      headless::Item item = std::move(items.front());
      // The item is moved out and erased before it runs. An action that schedules an item for the
      // current time or earlier therefore sees it run in this same pass.
      items.erase(items.begin());
      const WindowId id{static_cast<std::uint32_t>(item.window + 1)};
      // Actions and close requests run whatever their window index.
      if (auto* action = std::get_if<std::function<void()>>(&item.what)) {
        (*action)();
      } else if (std::holds_alternative<headless::CloseProgram>(item.what)) {
        s_.driver.close_program();
      } else if (s_.windows.find(id) != nullptr) {
        if (std::holds_alternative<headless::Expose>(item.what)) {
          s_.expose(id);
          s_.driver.send(id, {});
        } else {
          s_.driver.send(id, std::get<WindowEvent>(item.what));
        }
      }
    }
  }

  void wait_for_events(std::optional<MonotonicTime> deadline) override {
    std::optional<Millis> until;
    if (deadline) {
      // The deadline is rounded up to whole milliseconds, so the wait never ends before it: 16.3
      // ms after the origin becomes 17.
      until = std::chrono::ceil<Millis>(*deadline - headless::kOrigin);
    }
    const auto& items = script().items;
    // An earlier pending item shortens the wait to its time.
    if (!items.empty() && (!until || items.front().at < *until)) until = items.front().at;
    if (!until) {
      // With no deadline and nothing scheduled the wait would never end, so the loop ends with an
      // error instead.
      fail("the loop would wait for ever");
    } else if (*until > script().limit) {
      fail("the loop ran past its time limit");
    } else {
      // max keeps the clock from going back when an item was scheduled for a time already passed.
      script().now = std::max(script().now, *until);
      script().wake_ups.push_back(script().now);
    }
  }

 private:
  // The text is recorded and the driver is asked to exit; run then returns the text as its error.
  void fail(const std::string& text) {
    script().loop_error = text;
    s_.driver.exit();
  }

  EventLoopState& s_;
};

}  // namespace

EventLoop::EventLoop(std::unique_ptr<EventLoopState> state) : state_(std::move(state)) {}
EventLoop::~EventLoop() = default;

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  return std::unique_ptr<EventLoop>(new EventLoop(std::make_unique<EventLoopState>()));
}

// loop_end is set after the loop returns, whether or not it failed; a non-empty loop_error makes
// the run fail.
std::expected<void, std::string> EventLoop::run(LoopHandler& handler) {
  HeadlessBackend backend(*state_);
  state_->run(*this, handler, backend);
  script().loop_end = script().now;
  if (!script().loop_error.empty()) return std::unexpected(script().loop_error);
  return {};
}

// The record keeps the attributes without the icon pointer and notes only whether there was one.
std::expected<WindowId, std::string> EventLoop::create_window(const WindowAttributes& a) {
  headless::WindowRecord record;
  record.attributes = a;
  record.attributes.icon = nullptr;
  record.has_icon = a.icon != nullptr;
  switch (a.kind) {
    case WindowKind::Windowed:
      record.size = a.inner_size;
      break;
    case WindowKind::Fullscreen: {
      const auto& monitors = script().monitors;
      std::size_t index = a.monitor.value_or(0);
      // Without a given monitor, the last primary one wins, or index 0 when none is primary. With
      // A and B both primary, B is used.
      if (!a.monitor) {
        for (std::size_t i = 0; i < monitors.size(); ++i) {
          if (monitors[i].primary) index = i;
        }
      }
      // A given index past the monitor list fails, and so does the default index with an empty
      // list.
      if (index >= monitors.size()) return std::unexpected(std::string("no such monitor"));
      const Rect& bounds = monitors[index].bounds;
      record.x = bounds.x;
      record.y = bounds.y;
      record.size = {bounds.width, bounds.height};
      break;
    }
    case WindowKind::Child:
      return std::unexpected(std::string("no host windows in headless runs"));
  }
  script().windows.push_back(std::move(record));
  const std::size_t index = script().windows.size() - 1;
  // Records are only appended, so index + 1 is a fresh id that matches the record's position.
  return state_->windows.add(WindowId{static_cast<std::uint32_t>(index + 1)}, index).id;
}

// The record stays readable after closing and is marked not open.
void EventLoop::destroy_window(WindowId window) {
  if (auto* w = state_->record(window)) {
    w->open = false;
    static_cast<void>(state_->windows.remove(window));
  }
}

Size EventLoop::inner_size(WindowId window) const {
  const auto* w = state_->record(window);
  // An unknown or closed window has an empty size.
  return w == nullptr ? Size{} : w->size;
}

Size EventLoop::outer_size(WindowId window) const {
  return inner_size(window);
}

void EventLoop::set_outer_position(WindowId window, int x, int y) {
  if (auto* w = state_->record(window)) {
    w->x = x;
    w->y = y;
  }
}

void EventLoop::set_cursor_visible(WindowId window, bool visible) {
  if (auto* w = state_->record(window)) w->cursor_visible = visible;
}

std::vector<Monitor> EventLoop::monitors() const {
  return script().monitors;
}

std::expected<void, std::string> EventLoop::create_surface(WindowId window) {
  return state_->create_own_surface(window);
}

void EventLoop::drop_surface(WindowId window) {
  state_->drop_surface(window);
}

std::expected<EventLoop::Buffer, std::string> EventLoop::borrow_buffer(WindowId window, Size size) {
  return state_->borrow_own_buffer(window, size);
}

std::expected<void, std::string> EventLoop::present(WindowId window,
                                                    std::span<const Rect> changed) {
  Surface* surface = state_->surface(window);
  // Presenting needs a surface with a non-empty own buffer.
  if (surface == nullptr || surface->own.empty()) return std::unexpected(std::string("no surface"));
  auto& w = *state_->record(window);
  const Size size = surface->own.size();
  // A screen of another size is shown whole, as a window system would.
  const auto showing = surface->own.to_show(changed, surface->redraw, w.screen_size != size);
  headless::PresentRecord record{script().now, window.value - 1, {}};
  // When the whole buffer is shown, the record's empty rects say so; otherwise it keeps the rects
  // the caller passed.
  if (!showing.all) record.rects.assign(changed.begin(), changed.end());
  if (w.screen_size != size) {
    // A size change clears the kept screen to zero at the new size before copying.
    w.screen.assign(surface->own.pixels().size(), 0u);
    w.screen_size = size;
  }
  const auto pixels = surface->own.pixels();
  for (const Rect& r : showing.rects) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      // The screen has the buffer's size, so a row's start y * width + x is the same offset in
      // both.
      const auto row =
          static_cast<std::ptrdiff_t>(std::size_t(y) * std::size_t(size.width) + std::size_t(r.x));
      std::copy(pixels.begin() + row, pixels.begin() + row + r.width, w.screen.begin() + row);
    }
  }
  script().presents.push_back(std::move(record));
  return {};
}

// ---- No sound device.

struct AudioDeviceState {};

AudioDevice::AudioDevice(std::unique_ptr<AudioDeviceState> state) : state_(std::move(state)) {}
AudioDevice::~AudioDevice() = default;

// Headless runs have no sound, so opening always fails; rate and channels report 0.
std::expected<std::unique_ptr<AudioDevice>, std::string> AudioDevice::open_default(AudioCallbacks) {
  return std::unexpected(std::string("no audio device in headless runs"));
}

int AudioDevice::rate() const {
  return 0;
}
int AudioDevice::channels() const {
  return 0;
}

}  // namespace ot::platform
