// SPDX-License-Identifier: GPL-3.0-or-later
// Idleness from X11's MIT-SCREEN-SAVER counter; inhibitions through org.freedesktop.ScreenSaver,
// which we own on the session bus as screensaver daemons do (browsers and video players call it).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/idle.h"

namespace ot::platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
// Programs call either path.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
constexpr std::chrono::milliseconds kPollPeriod{200};

std::string bus_error(int error) {
  return std::strerror(-error);
}

class X11Idle final : public IdleSource {
 public:
  X11Idle(Display* display, std::chrono::milliseconds idle_time)
      : display_(display), idle_time_(idle_time), info_(XScreenSaverAllocInfo()) {}

  ~X11Idle() override {
    for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    if (info_ != nullptr) XFree(info_);
    XCloseDisplay(display_);
  }
  X11Idle(const X11Idle&) = delete;
  X11Idle& operator=(const X11Idle&) = delete;

  // Owns org.freedesktop.ScreenSaver: false with `why` when another program holds the name.
  std::expected<void, NoIdleSource> serve_inhibitions() {
    if (int r = sd_bus_open_user(&bus_); r < 0) {
      bus_ = nullptr;  // no session bus: nobody can ask us to wait
      return {};
    }
    for (const char* path : kPaths) {
      sd_bus_slot* slot = nullptr;
      if (int r = sd_bus_add_object_vtable(bus_, &slot, path, kInterface, kVtable, this); r < 0) {
        return std::unexpected(
            NoIdleSource{false, "cannot serve " + std::string(kInterface) + ": " + bus_error(r)});
      }
      slots_.push_back(slot);
    }
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", &X11Idle::on_owner_changed,
                            this) >= 0) {
      slots_.push_back(slot);
    }
    const int r = sd_bus_request_name(bus_, kBusName, 0);
    if (r == -EEXIST) {
      return std::unexpected(NoIdleSource{
          true, "another screensaver daemon owns " + std::string(kBusName) + " on this session"});
    }
    if (r < 0) {
      return std::unexpected(
          NoIdleSource{false, "cannot own " + std::string(kBusName) + ": " + bus_error(r)});
    }
    return {};
  }

  std::string note() const override {
    return bus_ != nullptr ? "programs hold it off through org.freedesktop.ScreenSaver"
                           : "no session bus, so no program can hold it off";
  }

  std::expected<std::optional<IdleChange>, std::string> wait(
      std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto error = process_bus(); !error.empty()) return std::unexpected(error);
      if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_) == 0) {
        return std::unexpected(std::string("the X server stopped answering"));
      }
      const auto idle = std::chrono::milliseconds(info_->idle);
      if (reported_idle_ && idle < idle_time_) {
        reported_idle_ = false;
        return IdleChange::Active;
      }
      if (!reported_idle_ && idle >= idle_time_ && inhibitors_.empty()) {
        reported_idle_ = true;
        return IdleChange::Idle;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      // Input is only looked for after Idle; before it, nothing can change sooner than the
      // counter reaches the idle time (or an inhibition ends, which the bus wakes us for).
      auto nap = kPollPeriod;
      if (!reported_idle_ && idle < idle_time_) nap = std::max(kPollPeriod, idle_time_ - idle);
      if (!sleep(std::min(left, nap))) return std::nullopt;
    }
  }

 private:
  // Every message that has come in; an empty text or why the bus is lost.
  std::string process_bus() {
    if (bus_ == nullptr) return {};
    for (;;) {
      const int r = sd_bus_process(bus_, nullptr);
      if (r == 0) return {};
      if (r < 0) return "the session bus went away: " + bus_error(r);
    }
  }

  // Sleeps at most `time`, waking early when the bus has a message; false when a signal cut it
  // short.
  bool sleep(std::chrono::milliseconds time) {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (bus_ != nullptr) {
      fds[1] = {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0};
      count = 2;
    }
    const int ready = ::poll(fds, count, static_cast<int>(time.count()));
    // X events are not asked for; what the connection brings is read and dropped.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
    return ready >= 0 || errno != EINTR;
  }

  static int on_inhibit(sd_bus_message* message, void* self_pointer, sd_bus_error*) {
    auto* self = static_cast<X11Idle*>(self_pointer);
    const char* application = nullptr;
    const char* reason = nullptr;
    if (int r = sd_bus_message_read(message, "ss", &application, &reason); r < 0) return r;
    const std::uint32_t cookie = ++self->last_cookie_;
    const char* sender = sd_bus_message_get_sender(message);
    self->inhibitors_[cookie] = sender != nullptr ? sender : "";
    return sd_bus_reply_method_return(message, "u", cookie);
  }

  static int on_uninhibit(sd_bus_message* message, void* self_pointer, sd_bus_error*) {
    auto* self = static_cast<X11Idle*>(self_pointer);
    std::uint32_t cookie = 0;
    if (int r = sd_bus_message_read(message, "u", &cookie); r < 0) return r;
    self->inhibitors_.erase(cookie);
    return sd_bus_reply_method_return(message, "");
  }

  static int on_simulate_activity(sd_bus_message* message, void* self_pointer, sd_bus_error*) {
    auto* self = static_cast<X11Idle*>(self_pointer);
    XResetScreenSaver(self->display_);
    XFlush(self->display_);
    return sd_bus_reply_method_return(message, "");
  }

  static int on_get_active(sd_bus_message* message, void*, sd_bus_error*) {
    // The show runs as a process of its own; asking it would gain callers nothing.
    return sd_bus_reply_method_return(message, "b", 0);
  }

  // A program that leaves the bus leaves its inhibitions behind: they end with it.
  static int on_owner_changed(sd_bus_message* message, void* self_pointer, sd_bus_error*) {
    auto* self = static_cast<X11Idle*>(self_pointer);
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (new_owner == nullptr || *new_owner != '\0' || name == nullptr) return 0;
    std::erase_if(self->inhibitors_, [&](const auto& entry) { return entry.second == name; });
    return 0;
  }

  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ss", "u", &X11Idle::on_inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("UnInhibit", "u", "", &X11Idle::on_uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("SimulateUserActivity", "", "", &X11Idle::on_simulate_activity,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetActive", "", "b", &X11Idle::on_get_active, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  Display* display_;
  std::chrono::milliseconds idle_time_;
  XScreenSaverInfo* info_;
  sd_bus* bus_ = nullptr;
  std::vector<sd_bus_slot*> slots_;
  std::map<std::uint32_t, std::string> inhibitors_;  // cookie -> the caller's unique bus name
  std::uint32_t last_cookie_ = 0;
  bool reported_idle_ = false;
};

// xscreensaver marks a window of its own, a child of the root window, with its version (which
// is how its command tool finds it).
bool xscreensaver_runs(Display* display) {
  const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
  if (version == None) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return false;
  }
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], version, 0, 64, False, XA_STRING, &type, &format,
                           &items, &after, &data) == Success) {
      found = type != None;
    }
    if (data != nullptr) XFree(data);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_x11_idle(
    std::chrono::milliseconds idle_time) {
  // XWayland's counter misses the input that goes to Wayland windows.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != 0) {
    return std::unexpected(
        NoIdleSource{false, "X11's idle counter does not see a Wayland session's input"});
  }
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == 0) return std::unexpected(NoIdleSource{false, "no X display"});
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return std::unexpected(NoIdleSource{false, "cannot open the X display " + std::string(name)});
  }
  int event_base = 0, error_base = 0;
  if (XScreenSaverQueryExtension(display, &event_base, &error_base) == 0) {
    XCloseDisplay(display);
    return std::unexpected(NoIdleSource{false, "the X server has no MIT-SCREEN-SAVER extension"});
  }
  if (xscreensaver_runs(display)) {
    XCloseDisplay(display);
    return std::unexpected(
        NoIdleSource{true, "xscreensaver runs on this display and starts its screensavers"});
  }
  auto source = std::make_unique<X11Idle>(display, idle_time);
  if (auto served = source->serve_inhibitions(); !served) {
    return std::unexpected(std::move(served.error()));
  }
  return source;
}

}  // namespace ot::platform
