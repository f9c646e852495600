// SPDX-License-Identifier: GPL-3.0-or-later
// Idleness from the Wayland compositor (ext-idle-notify-v1). The compositor's own inhibitors
// (a playing video, an idle-inhibit surface) already hold its notifications back.
#include "platform/idle.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include "std_expected.h"

#include "ext-idle-notify-v1-client.h"

namespace ot::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A compositor that accepts the connection but never answers must not hold the daemon forever.
constexpr std::chrono::milliseconds kAnswerLimit{5000};

// libwayland writes its own lines to standard error (a missing XDG_RUNTIME_DIR, say); what
// matters reaches the user through our texts.
void quiet_log(const char*, va_list) {}

// Milliseconds left are rounded up and clamped to [0, INT_MAX], so 1.2 ms gives 2 and a past
// deadline gives 0, which makes poll return at once.
int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
}

class WaylandIdle final : public IdleSource {
 public:
  WaylandIdle() = default;
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  // Objects go in reverse order of creation; the flush sends the destroy requests before the
  // connection closes.
  ~WaylandIdle() override {
    if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
    if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) {
      wl_display_flush(display_);
      wl_display_disconnect(display_);
    }
  }

  std::expected<void, NoIdleSource> open(std::chrono::milliseconds idle_time) {
    wl_log_set_handler_client(quiet_log);
    // A null name connects to the display named by WAYLAND_DISPLAY, with libwayland's default when
    // it is unset.
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
      const char* name = std::getenv("WAYLAND_DISPLAY");
      return std::unexpected(
          NoIdleSource{false, std::string("no Wayland display (") +
                                  (name != nullptr ? std::string("WAYLAND_DISPLAY=") + name
                                                   : std::string("WAYLAND_DISPLAY is not set")) +
                                  ")"});
    }
    registry_ = wl_display_get_registry(display_);
    // The registry listener binds a seat and the notifier; the roundtrip that follows lets the
    // compositor announce its globals first.
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (auto done = roundtrip(); !done) return std::unexpected(NoIdleSource{false, done.error()});
    if (notifier_ == nullptr) {
      return std::unexpected(
          NoIdleSource{false, "the Wayland compositor does not offer ext-idle-notify-v1"});
    }
    if (seat_ == nullptr) {
      return std::unexpected(NoIdleSource{false, "the Wayland compositor offers no seat"});
    }
    // Negative times become 0, and times beyond the protocol's uint32 are cut to its maximum.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(
        idle_time.count(), 0, std::numeric_limits<std::uint32_t>::max());
    notification_ = ext_idle_notifier_v1_get_idle_notification(
        notifier_, static_cast<std::uint32_t>(ms), seat_);
    ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
    // A compositor that refuses the request says so before its answer to this.
    if (auto done = roundtrip(); !done) return std::unexpected(NoIdleSource{false, done.error()});
    return {};
  }

  // Returns nothing only once read_once reports a timeout or a signal with no change queued; a
  // lost connection is stored and returned from then on.
  std::expected<std::optional<IdleChange>, std::string> wait(
      std::chrono::milliseconds timeout) override {
    const Clock::time_point deadline =
        Clock::now() + std::max(timeout, std::chrono::milliseconds{0});
    for (;;) {
      if (!changes_.empty()) {
        const IdleChange change = changes_.front();
        changes_.pop_front();
        return change;
      }
      if (error_) return std::unexpected(*error_);
      auto ready = read_once(deadline);
      if (!ready) {
        error_ = ready.error();
        continue;
      }
      if (!*ready && changes_.empty()) return std::nullopt;
    }
  }

 private:
  // Reads and dispatches what the compositor has sent, waiting until `deadline` for it. False:
  // the time is up, or a signal came (the daemon's loop then looks at its stop flag).
  std::expected<bool, std::string> read_once(Clock::time_point deadline) {
    // Reading can only be prepared once the queue is empty, so events already queued are
    // dispatched first.
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return lost();
    }
    // Dispatching may have queued a change; the prepared read is then cancelled and no wait
    // happens.
    if (!changes_.empty()) {
      wl_display_cancel_read(display_);
      return true;
    }
    short events = POLLIN;
    // EAGAIN means the socket is full; waiting for POLLOUT as well lets the next turn flush the
    // rest.
    if (wl_display_flush(display_) < 0) {
      if (errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return lost();
      }
      events |= POLLOUT;
    }
    pollfd fd{wl_display_get_fd(display_), events, 0};
    const int polled = ::poll(&fd, 1, poll_timeout(deadline));
    if (polled < 0) {
      wl_display_cancel_read(display_);
      if (errno == EINTR) return false;
      return std::unexpected(std::string("waiting for the Wayland compositor failed: ") +
                             std::strerror(errno));
    }
    // Zero means the time is up (false). A descriptor that is only writable returns true, so the
    // caller loops and flushes again.
    if (polled == 0 || (fd.revents & (POLLIN | POLLERR | POLLHUP)) == 0) {
      wl_display_cancel_read(display_);
      return polled != 0;
    }
    // Completes the read prepared above, then dispatches what it queued.
    if (wl_display_read_events(display_) < 0) return lost();
    if (wl_display_dispatch_pending(display_) < 0) return lost();
    return true;
  }

  // Like wl_display_roundtrip, with a limit on the wait.
  std::expected<void, std::string> roundtrip() {
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const Clock::time_point deadline = Clock::now() + kAnswerLimit;
    while (!done) {
      auto ready = read_once(deadline);
      if (!ready) {
        wl_callback_destroy(callback);
        return std::unexpected(ready.error());
      }
      if (!*ready && Clock::now() >= deadline) {
        wl_callback_destroy(callback);
        return std::unexpected(std::string("the Wayland compositor did not answer"));
      }
    }
    wl_callback_destroy(callback);
    return {};
  }

  // EPROTO carries a protocol error code and the interface it concerns; any other error reports
  // its errno, and EPIPE when none is set.
  std::unexpected<std::string> lost() const {
    const int error = wl_display_get_error(display_);
    if (error == EPROTO) {
      const wl_interface* interface = nullptr;
      std::uint32_t id = 0;
      const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
      return std::unexpected("the Wayland compositor reported protocol error " +
                             std::to_string(code) + " on " +
                             (interface != nullptr ? interface->name : "an unknown object"));
    }
    return std::unexpected(std::string("the connection to the Wayland compositor is lost: ") +
                           std::strerror(error != 0 ? error : EPIPE));
  }

  // Binds version 1 of the first seat and the first notifier announced; later ones are ignored.
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t) {
    auto* self = static_cast<WaylandIdle*>(data);
    // The first seat: idleness is the same on every seat of a desktop session in practice.
    if (self->seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (self->notifier_ == nullptr &&
               std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
      self->notifier_ = static_cast<ext_idle_notifier_v1*>(
          wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
  }
  static void global_remove(void*, wl_registry*, std::uint32_t) {}

  // A compositor that repeats an event is answered with one change, not two.
  static void idled(void* data, ext_idle_notification_v1*) {
    auto* self = static_cast<WaylandIdle*>(data);
    if (self->idle_) return;
    self->idle_ = true;
    self->changes_.push_back(IdleChange::Idle);
  }
  // Active is queued only after an Idle.
  static void resumed(void* data, ext_idle_notification_v1*) {
    auto* self = static_cast<WaylandIdle*>(data);
    if (!self->idle_) return;
    self->idle_ = false;
    self->changes_.push_back(IdleChange::Active);
  }
  static void synced(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

  static constexpr wl_registry_listener kRegistryListener{global, global_remove};
  static constexpr ext_idle_notification_v1_listener kNotificationListener{idled, resumed};
  static constexpr wl_callback_listener kSyncListener{synced};

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;
  // Whether the last change queued was Idle.
  bool idle_ = false;
  std::deque<IdleChange> changes_;
  std::optional<std::string> error_;  // once gone, gone for good
};

}  // namespace

// On failure the partly opened source is destroyed, which disconnects from the compositor.
std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_wayland_idle(
    std::chrono::milliseconds idle_time) {
  auto source = std::make_unique<WaylandIdle>();
  if (auto opened = source->open(idle_time); !opened) return std::unexpected(opened.error());
  return source;
}

}  // namespace ot::platform
