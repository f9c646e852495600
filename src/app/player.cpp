// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/player.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "app/icon.h"
#include "app/messages.h"
#include "app/screenshot.h"
#include "app/show_moment.h"
#include "app/stepping.h"
#include "present/present.h"

namespace ot {

namespace {

using platform::EventLoop;
using platform::WindowEvent;
using platform::WindowId;

constexpr const char* kTitle = "Open Tobelund";

LocalTime local_now() {
  const platform::LocalDateTime t = platform::local_date_time();
  return {t.year, t.month, t.day, t.hour, t.minute};
}

class Player final : public platform::LoopHandler {
 public:
  Player(StartupData& startup, const PlayerOptions& options,
         std::optional<std::filesystem::path> settings_file)
      : options_(options),
        watch_(options.input_watch),
        switches_(startup.settings.switches),
        last_saved_(startup.file_settings),
        settings_file_(std::move(settings_file)),
        palette_(startup.palette),
        sound_(std::move(startup.sound)),
        engine_(build_engine(startup, debug_switch(), console_engine_output())),
        stepper_(
            engine_,
            [at = options.at_minutes](std::uint64_t now_ms) {
              if (!at) return local_now();
              return civil_from_minutes(*at + static_cast<std::int64_t>(now_ms / 60000));
            },
            [this](std::span<const std::int32_t> requests) {
              if (holding_ && !requests.empty()) {
                held_sounds_.assign(requests.begin(), requests.end());
              } else {
                play_sounds(requests);
              }
            }) {
    if (options.only_entry) engine_.play_only(*options.only_entry);
  }

  void resumed(EventLoop& loop) override {
    if (main_) return;
    const std::vector<platform::Monitor> monitors = loop.monitors();
    const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                      [](const platform::Monitor& m) { return m.primary; });
    const platform::Rect screen =
        primary != monitors.end() ? primary->bounds : platform::Rect{0, 0, 640, 480};

    const platform::Icon icon{icon_rgba()};
    platform::WindowAttributes attributes;
    attributes.title = kTitle;
    switch (options_.mode) {
      case WindowMode::Windowed:
        attributes.kind = platform::WindowKind::Windowed;
        attributes.icon = &icon;
        attributes.inner_size = windowed_size({screen.width, screen.height});
        attributes.min_inner_size = {640, 480};
        break;
      case WindowMode::Fullscreen:
        attributes.kind = platform::WindowKind::Fullscreen;
        attributes.icon = &icon;
        attributes.min_inner_size = {640, 480};
        if (options_.cover_others && primary != monitors.end()) {
          attributes.monitor = static_cast<std::size_t>(primary - monitors.begin());
        }
        break;
      case WindowMode::Preview:
      case WindowMode::Hosted:
        attributes.kind = platform::WindowKind::Child;
        attributes.parent = options_.host.value_or(0);
        break;
    }
    auto window = loop.create_window(attributes);
    if (!window) {
      print_error("cannot create window: " + window.error());
      loop.exit();
      return;
    }
    if (options_.mode == WindowMode::Windowed) {
      const platform::Size outer = loop.outer_size(*window);
      loop.set_outer_position(*window, screen.x + (screen.width - outer.width) / 2,
                              screen.y + (screen.height - outer.height) / 2);
    }
    loop.set_cursor_visible(*window, options_.mode == WindowMode::Windowed);
    if (auto surface = loop.create_surface(*window); !surface) {
      print_error("cannot create drawing surface: " + surface.error());
      loop.exit();
      loop.destroy_window(*window);
      return;
    }
    if (options_.claim_instance && !platform::claim_saver_instance()) {
      loop.exit();
      loop.destroy_window(*window);
      return;
    }

    if (options_.mode == WindowMode::Fullscreen && options_.cover_others) {
      for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary) continue;
        platform::WindowAttributes cover;
        cover.title = kTitle;
        cover.kind = platform::WindowKind::Fullscreen;
        cover.monitor = i;
        auto id = loop.create_window(cover);
        if (!id) continue;
        loop.set_cursor_visible(*id, false);
        if (!loop.create_surface(*id)) {
          loop.destroy_window(*id);
          continue;
        }
        covers_.push_back(*id);
        loop.request_redraw(*id);
      }
    }
    main_ = *window;
    start_ = platform::monotonic_now() + std::chrono::milliseconds(kStartDelayMilliseconds);
  }

  void window_event(EventLoop& loop, WindowId window, const WindowEvent& event) override {
    if (watch_.armed && watch_event(watch_, event, platform::monotonic_now())) {
      loop.exit();
      return;
    }
    switch (event.kind) {
      case WindowEvent::Kind::CloseRequested:
        loop.exit();
        break;
      case WindowEvent::Kind::KeyPressed:
        if (event.key == platform::Key::Escape) {
          loop.exit();
        } else if (event.key == platform::Key::F12 && main_) {
          screenshot_request_ = true;
          loop.request_redraw(*main_);
          redraw_asked_ = true;
        }
        break;
      case WindowEvent::Kind::RedrawRequested:
        if (main_ && window == *main_) {
          redraw_main(loop, event.whole);
        } else if (std::find(covers_.begin(), covers_.end(), window) != covers_.end()) {
          redraw_cover(loop, window);
        }
        break;
      default:
        break;
    }
  }

  void about_to_wait(EventLoop& loop) override {
    if (!main_) return;
    if ((options_.mode == WindowMode::Preview || options_.mode == WindowMode::Hosted) &&
        !platform::host_window_exists(options_.host.value_or(0))) {
      loop.exit();
      return;
    }
    const std::uint64_t ms = elapsed_ms();
    bool show = !first_redraw_asked_;
    if (ahead_ && ms >= *ahead_) {
      // The step run ahead is due: its picture and its sounds now.
      ahead_.reset();
      play_sounds(held_sounds_);
      held_sounds_.clear();
      show = true;
    }
    if (stepper_.run_due(ms) > 0) show = true;
    if (show) {
      loop.request_redraw(*main_);
      first_redraw_asked_ = true;
      redraw_asked_ = true;
    }
    if (!redraw_asked_ && platform::monotonic_now() >= start_) run_ahead(ms);
    write_back();
    loop.wait_until(start_ + std::chrono::milliseconds(ahead_ ? *ahead_ : stepper_.next_due_ms()));
  }

  void loop_exiting(EventLoop&) override { write_back(); }

 private:
  // Milliseconds since the start instant; 0 before it.
  std::uint64_t elapsed_ms() const {
    const auto now = platform::monotonic_now();
    if (now < start_) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
  }

  // Most steps show nothing new (the night sky, a pause in a scene) and need no wake-up at
  // their moment: once the show has begun, the engine runs on until a step that draws or
  // sounds, whose picture and sounds then wait for its moment, or through the steps of the
  // next second. The steps are the same as ever; a step run ahead reads the local time when
  // it runs.
  void run_ahead(std::uint64_t now_ms) {
    constexpr std::uint64_t kMostMillisecondsAhead = 1000;
    while (!ahead_ && stepper_.next_due_ms() <= now_ms + kMostMillisecondsAhead &&
           shown_already()) {
      const std::uint64_t due = stepper_.next_due_ms();
      holding_ = true;
      stepper_.run_due(due);
      holding_ = false;
      if (!held_sounds_.empty() || !shown_already()) ahead_ = due;
    }
  }

  // Whether the window shows the engine's picture already. (Many steps draw a part again as it
  // was.)
  bool shown_already() {
    return presenter_.shows_already(engine_.shown().pixels(), palette_, switches_.dedither,
                                    may_differ());
  }

  // Where the engine's picture can differ from the last one shown, as the engine says.
  std::span<const PictureRect> may_differ() {
    may_differ_.clear();
    for (const ClipRect& r : engine_.changes()) may_differ_.push_back({r.x0, r.y0, r.x1, r.y1});
    return may_differ_;
  }

  void play_sounds(std::span<const std::int32_t> requests) {
    if (sound_) sound_->play_requests(requests, switches_.sounds, switches_.soft_audio);
  }

  void write_back() {
    if (settings_file_) write_back_settings(engine_.stored_state(), last_saved_, *settings_file_);
  }

  // `whole`: the window system lost the window's contents (uncovered, resized), so all of the
  // picture is shown again even where nothing changed.
  void redraw_main(EventLoop& loop, bool whole) {
    redraw_asked_ = false;
    if (screenshot_request_) {
      screenshot_request_ = false;
      // What the window shows: before a step run ahead, the picture presented last, of the
      // step whose moment has come.
      const std::span<const std::uint8_t> shown = presenter_.shown_layer();
      const bool before = ahead_ && !shown.empty();
      save_screenshot(before ? shown : engine_.shown().pixels(), palette_, switches_.dedither,
                      local_now(),
                      std::min(stepper_.counts().tick_count, elapsed_ms() / kStepMilliseconds));
    }
    const platform::Size size = loop.inner_size(*main_);
    if (size.width <= 0 || size.height <= 0) return;
    auto buffer = loop.borrow_buffer(*main_, size);
    if (!buffer) return;
    if (ahead_ && buffer->kept) {
      // The picture of the step run ahead waits for its moment; the window's buffer still
      // holds the one before, and that is what an exposure shows again.
      if (whole) static_cast<void>(loop.present(*main_, {}));
      return;
    }
    // Only what changed since the last redraw is coloured, scaled and shown again; the engine
    // says where that can be.
    const auto changed = presenter_.present_changes(engine_.shown().pixels(), palette_,
                                                    switches_.dedither, buffer->pixels, size.width,
                                                    size.height, !buffer->kept, may_differ());
    engine_.clear_changes();
    changed_.clear();
    if (!whole) {
      if (changed.empty()) return;
      for (const WindowRect& r : changed) changed_.push_back({r.x, r.y, r.width, r.height});
    }
    static_cast<void>(loop.present(*main_, changed_));
  }

  static void redraw_cover(EventLoop& loop, WindowId window) {
    const platform::Size size = loop.inner_size(window);
    if (size.width <= 0 || size.height <= 0) return;
    auto buffer = loop.borrow_buffer(window, size);
    if (!buffer) return;
    std::fill(buffer->pixels.begin(), buffer->pixels.end(), 0u);
    static_cast<void>(loop.present(window));
  }

  PlayerOptions options_;
  InputWatch watch_;
  Switches switches_;  // of the run, overrides merged
  Settings last_saved_;
  std::optional<std::filesystem::path> settings_file_;
  Palette palette_;
  std::optional<audio::SoundPlayer> sound_;
  Engine engine_;
  EngineStepper stepper_;

  std::optional<WindowId> main_;
  std::vector<WindowId> covers_;
  platform::MonotonicTime start_;  // the window's creation plus 2 s
  bool first_redraw_asked_ = false;
  bool redraw_asked_ = false;  // of the main window, not done yet
  // A step run ahead of its moment that drew or sounded: that moment, in milliseconds since
  // the start, and its sounds. Until then the window keeps the picture before it.
  std::optional<std::uint64_t> ahead_;
  std::vector<std::int32_t> held_sounds_;
  bool holding_ = false;  // a step runs ahead: its sounds are kept
  bool screenshot_request_ = false;
  Presenter presenter_;
  std::vector<platform::Rect> changed_;
  std::vector<PictureRect> may_differ_;
};

}  // namespace

platform::Size windowed_size(platform::Size monitor) {
  const int s = std::max(1, std::min(monitor.width / 800, monitor.height / 600));
  return {640 * s, 480 * s};
}

void run_player(StartupData startup, const PlayerOptions& options, FatalStyle style,
                std::optional<std::filesystem::path> settings_file) {
  Player player(startup, options, std::move(settings_file));
  auto loop = EventLoop::create();
  if (!loop) fail_startup(style, loop.error());
  if (auto ran = (*loop)->run(player); !ran) print_error(ran.error());
}

}  // namespace ot
