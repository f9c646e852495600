// SPDX-License-Identifier: GPL-3.0-or-later
// Idleness from GNOME's idle monitor, inhibitions from its session manager, on the session bus.
#include "platform/idle.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include "std_expected.h"

namespace ot::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The well-known name is used as the destination of every monitor call and to filter
// NameOwnerChanged; the unique name behind it is looked up in open and kept in owner_.
constexpr const char* kMonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kMonitorInterface = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kSessionName = "org.gnome.SessionManager";
constexpr const char* kSessionPath = "/org/gnome/SessionManager";
constexpr const char* kSessionInterface = "org.gnome.SessionManager";
// GsmInhibitorFlag: inhibit the session being marked as idle.
constexpr std::uint32_t kInhibitIdle = 8;

// A service that never answers must not hold the daemon for sd-bus's default 25 s.
constexpr std::uint64_t kAnswerLimitUsec = 5'000'000;
// While an inhibition holds an idle period back, how often we ask whether it has ended (besides
// the InhibitorRemoved signal, which not every inhibition's end sends).
constexpr std::chrono::seconds kInhibitionRecheck{1};

// Deleter for Message, so that a request or reply is unreferenced on every early return in call
// and name_owner.
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct SlotUnref {
  void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// sd-bus returns errors as negative errno values; the sign is flipped for strerror, so -ENOENT
// gives the text of ENOENT.
std::string errno_text(int negative_errno) {
  return std::strerror(-negative_errno);
}

class GnomeIdle final : public IdleSource {
 public:
  GnomeIdle() = default;
  GnomeIdle(const GnomeIdle&) = delete;
  GnomeIdle& operator=(const GnomeIdle&) = delete;

  // A failed open leaves bus_ null and nothing to undo. Otherwise RemoveWatch is only queued, the
  // slots are dropped to remove the matches, and sd_bus_flush_close_unref sends what is queued
  // before the connection closes.
  ~GnomeIdle() override {
    if (bus_ == nullptr) return;
    // The monitor would keep our watches for as long as it runs.
    if (idle_watch_) send_remove_watch(*idle_watch_);
    if (active_watch_) send_remove_watch(*active_watch_);
    for (Slot& slot : slots_) slot.reset();
    sd_bus_flush_close_unref(bus_);
  }

  std::expected<void, NoIdleSource> open(std::chrono::milliseconds idle_time) {
    // A negative idle time becomes 0 ms for AddIdleWatch.
    idle_ms_ = idle_time.count() > 0 ? static_cast<std::uint64_t>(idle_time.count()) : 0;
    const int r = sd_bus_open_user(&bus_);
    if (r < 0) {
      bus_ = nullptr;
      // Without DBUS_SESSION_BUS_ADDRESS or a bus in the runtime folder sd-bus says "No medium
      // found", which tells a user nothing.
      return std::unexpected(NoIdleSource{false, r == -ENOMEDIUM
                                                     ? std::string("no session bus")
                                                     : "no session bus: " + errno_text(r)});
    }
    // sd_bus_call passes 0 as its timeout, so this limit applies to every call made through call.
    sd_bus_set_method_call_timeout(bus_, kAnswerLimitUsec);
    // The matches go in before GetNameOwner and AddIdleWatch, so a WatchFired or owner change that
    // follows those calls closely is not dropped for want of a match.
    if (auto matched = add_matches(); !matched) {
      return std::unexpected(NoIdleSource{false, matched.error()});
    }
    auto owner = name_owner(kMonitorName);
    if (!owner) {
      return std::unexpected(NoIdleSource{
          false, std::string(kMonitorName) + " is not on the session bus: " + owner.error()});
    }
    owner_ = *owner;
    if (auto added = add_idle_watch(); !added) {
      return std::unexpected(NoIdleSource{false, added.error()});
    }
    return {};
  }

  // Each turn takes, in order: a queued change, the stored error, one bus message, one queued
  // event, a due inhibition check, and only then a sleep until the deadline or the next check.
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
      const int processed = sd_bus_process(bus_, nullptr);
      if (processed < 0) {
        // Stored rather than returned, so the loop's next turn still hands out changes queued
        // before the loss; after that every call returns this error.
        error_ = "the session bus connection is lost: " + errno_text(processed);
        continue;
      }
      // One message was handled and more may be buffered, so the bus is drained before any event
      // is acted on.
      if (processed > 0) continue;
      // Method calls are made here, outside sd_bus_process's callbacks.
      if (!events_.empty()) {
        const Event event = events_.front();
        events_.pop_front();
        handle(event);
        continue;
      }
      if (state_ == State::Held && Clock::now() >= next_check_) {
        check_inhibition();
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return std::nullopt;
      Clock::time_point wake = deadline;
      if (state_ == State::Held) wake = std::min(wake, next_check_);
      // The wait is rounded up, so 0.4 µs left becomes 1 µs instead of 0, and a wake time already
      // past gives 0.
      const auto usec = std::chrono::ceil<std::chrono::microseconds>(wake - now).count();
      const int waited =
          sd_bus_wait(bus_, static_cast<std::uint64_t>(std::max<long long>(usec, 0)));
      if (waited == -EINTR) return std::nullopt;  // the daemon's loop looks at its stop flag
      if (waited < 0) error_ = "the session bus connection is lost: " + errno_text(waited);
    }
  }

 private:
  // IdleFired moves Active to Held; a check that finds no inhibition moves Held to Reported and
  // queues Idle; ActiveFired returns to Active from either. An idle period that is held back until
  // input comes therefore produces no change at all.
  enum class State : std::uint8_t {
    Active,    // no idle period, or its end reported
    Held,      // idle, but an inhibition holds the Idle back
    Reported,  // Idle reported (or queued)
  };
  // Queued by the bus callbacks and acted on by wait.
  enum class Event : std::uint8_t { IdleFired, ActiveFired, MonitorRestarted };

  // slots_[0] holds the WatchFired match, [1] NameOwnerChanged for the monitor's name, [2]
  // InhibitorRemoved; each match lasts as long as its slot.
  std::expected<void, std::string> add_matches() {
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_match_signal(bus_, &slot, nullptr, kMonitorPath, kMonitorInterface, "WatchFired",
                                on_watch_fired, this);
    if (r < 0) return std::unexpected("cannot listen on the session bus: " + errno_text(r));
    slots_[0].reset(slot);
    // The arg0 clause has the bus deliver owner changes of the monitor's name only.
    const std::string owner_rule =
        "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
        "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
        std::string(kMonitorName) + "'";
    r = sd_bus_add_match(bus_, &slot, owner_rule.c_str(), on_owner_changed, this);
    if (r < 0) return std::unexpected("cannot listen on the session bus: " + errno_text(r));
    slots_[1].reset(slot);
    r = sd_bus_match_signal(bus_, &slot, nullptr, kSessionPath, kSessionInterface,
                            "InhibitorRemoved", on_inhibitor_removed, this);
    if (r < 0) return std::unexpected("cannot listen on the session bus: " + errno_text(r));
    slots_[2].reset(slot);
    return {};
  }

  // A method call that starts no service: a session without GNOME must not launch parts of it.
  template <class... Args>
  std::expected<Message, std::string> call(const char* destination, const char* path,
                                           const char* interface, const char* member,
                                           const char* types, Args... args) {
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &raw, destination, path, interface, member);
    if (r < 0) return std::unexpected(errno_text(r));
    Message request(raw);
    sd_bus_message_set_auto_start(raw, 0);
    // A null `types` is a call without arguments, as AddUserActiveWatch is.
    if (types != nullptr) {
      r = sd_bus_message_append(raw, types, args...);
      if (r < 0) return std::unexpected(errno_text(r));
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus_, raw, 0, &error, &reply);
    if (r < 0) {
      // The service's own error message is preferred to the errno text when the call got an error
      // reply.
      std::string text = error.message != nullptr ? error.message : errno_text(r);
      sd_bus_error_free(&error);
      return std::unexpected(std::move(text));
    }
    return Message(reply);
  }

  std::expected<std::string, std::string> name_owner(const char* name) {
    auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetNameOwner", "s", name);
    if (!reply) return std::unexpected(reply.error());
    const char* owner = nullptr;
    // The string points into the reply, so it is copied before the reply is released.
    if (sd_bus_message_read(reply->get(), "s", &owner) < 0 || owner == nullptr) {
      return std::unexpected(std::string("an odd answer to GetNameOwner"));
    }
    return std::string(owner);
  }

  // Failure texts name the method, e.g. "org.gnome.Mutter.IdleMonitor.AddIdleWatch failed: "
  // followed by the call's error.
  std::expected<std::uint32_t, std::string> read_watch_id(std::expected<Message, std::string> reply,
                                                          const char* method) {
    if (!reply) {
      return std::unexpected(std::string(kMonitorName) + "." + method +
                             " failed: " + reply.error());
    }
    std::uint32_t id = 0;
    if (sd_bus_message_read(reply->get(), "u", &id) < 0) {
      return std::unexpected(std::string(kMonitorName) + "." + method + " gave an odd answer");
    }
    return id;
  }

  // The idle time goes out as a uint64 ("t") of milliseconds.
  std::expected<void, std::string> add_idle_watch() {
    auto id = read_watch_id(
        call(kMonitorName, kMonitorPath, kMonitorInterface, "AddIdleWatch", "t", idle_ms_),
        "AddIdleWatch");
    if (!id) return std::unexpected(id.error());
    idle_watch_ = *id;
    return {};
  }

  // Fires once, at the next input: added again for every idle period.
  std::expected<void, std::string> add_active_watch() {
    auto id = read_watch_id(
        call(kMonitorName, kMonitorPath, kMonitorInterface, "AddUserActiveWatch", nullptr),
        "AddUserActiveWatch");
    if (!id) return std::unexpected(id.error());
    active_watch_ = *id;
    return {};
  }

  // Sent without waiting for an answer, and any failure is ignored; it is used from the destructor
  // and from nowhere else.
  void send_remove_watch(std::uint32_t id) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus_, &raw, kMonitorName, kMonitorPath, kMonitorInterface,
                                       "RemoveWatch") < 0) {
      return;
    }
    Message request(raw);
    sd_bus_message_set_auto_start(raw, 0);
    sd_bus_message_set_expect_reply(raw, 0);
    if (sd_bus_message_append(raw, "u", id) < 0) return;
    sd_bus_send(bus_, raw, nullptr);
  }

  // An answer we cannot get counts as no inhibition: without a session manager nothing inhibits.
  void check_inhibition() {
    bool inhibited = false;
    if (auto reply =
            call(kSessionName, kSessionPath, kSessionInterface, "IsInhibited", "u", kInhibitIdle)) {
      int value = 0;
      if (sd_bus_message_read(reply->get(), "b", &value) >= 0) inhibited = value != 0;
    }
    if (state_ != State::Held) return;
    if (inhibited) {
      next_check_ = Clock::now() + kInhibitionRecheck;
      return;
    }
    state_ = State::Reported;
    changes_.push_back(IdleChange::Idle);
  }

  void handle(Event event) {
    switch (event) {
      case Event::IdleFired:
        // A repeated IdleFired within one idle period queues nothing.
        if (state_ != State::Active) return;
        state_ = State::Held;
        // The active watch is in place before the inhibition check, so input during a Held period
        // still ends it; one kept from an earlier Held period is not added twice.
        if (!active_watch_) {
          if (auto added = add_active_watch(); !added) {
            error_ = added.error();
            return;
          }
        }
        // May queue Idle at once when nothing inhibits.
        check_inhibition();
        return;
      case Event::ActiveFired:
        // The watch fires only once, so its id is dropped here and the next IdleFired adds a new
        // one.
        active_watch_.reset();
        // Active is reported only after an Idle was; a Held period ends quietly.
        if (state_ == State::Reported) changes_.push_back(IdleChange::Active);
        state_ = State::Active;
        return;
      // Only a period still Held or Reported gets a new active watch, so the input that ends it is
      // still seen.
      case Event::MonitorRestarted:
        // A new monitor knows nothing of our watches.
        idle_watch_.reset();
        active_watch_.reset();
        if (auto added = add_idle_watch(); !added) {
          error_ = added.error();
          return;
        }
        if (state_ != State::Active) {
          if (auto added = add_active_watch(); !added) error_ = added.error();
        }
        return;
    }
  }

  // The callbacks only record what came; wait acts on it later. Each returns 0 so that other
  // handlers of the message still run.
  static int on_watch_fired(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdle*>(data);
    const char* sender = sd_bus_message_get_sender(m);
    // Only the monitor's current unique name counts, so a WatchFired from any other sender is
    // dropped.
    if (sender == nullptr || self->owner_ != sender) return 0;
    std::uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) < 0) return 0;
    // An id that matches neither watch is ignored.
    if (self->idle_watch_ && id == *self->idle_watch_) {
      self->events_.push_back(Event::IdleFired);
    } else if (self->active_watch_ && id == *self->active_watch_) {
      self->events_.push_back(Event::ActiveFired);
    }
    return 0;
  }

  // An empty new owner means the monitor has left: the error is stored and ends the source. An
  // owner equal to owner_ changes nothing. A different one replaces owner_ here, so that the new
  // monitor's WatchFired passes the sender check.
  static int on_owner_changed(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdle*>(data);
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0 || name == nullptr ||
        new_owner == nullptr || std::strcmp(name, kMonitorName) != 0) {
      return 0;
    }
    if (*new_owner == '\0') {
      self->error_ = std::string(kMonitorName) + " has left the session bus";
      return 0;
    }
    if (self->owner_ == new_owner) return 0;
    self->owner_ = new_owner;
    self->events_.push_back(Event::MonitorRestarted);
    return 0;
  }

  // The signal is not read for which inhibition ended; while Held it only makes the next wait turn
  // ask IsInhibited at once.
  static int on_inhibitor_removed(sd_bus_message*, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdle*>(data);
    if (self->state_ == State::Held) self->next_check_ = Clock::now();
    return 0;
  }

  sd_bus* bus_ = nullptr;
  std::array<Slot, 3> slots_;
  std::string owner_;  // the monitor's unique name: only its WatchFired counts
  std::uint64_t idle_ms_ = 0;
  // The AddIdleWatch id; empty after a monitor restart until it is added again.
  std::optional<std::uint32_t> idle_watch_;
  std::optional<std::uint32_t> active_watch_;
  State state_ = State::Active;
  // Used only while state_ is Held.
  Clock::time_point next_check_;
  std::deque<Event> events_;
  std::deque<IdleChange> changes_;
  // Once set, every later wait returns it after the changes already queued.
  std::optional<std::string> error_;
};

}  // namespace

// On failure the partly opened source is destroyed, which removes any watch it added and closes
// its bus.
std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_gnome_idle(
    std::chrono::milliseconds idle_time) {
  auto source = std::make_unique<GnomeIdle>();
  if (auto opened = source->open(idle_time); !opened) return std::unexpected(opened.error());
  return source;
}

}  // namespace ot::platform
