// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/gnome_stand_in.h"

#include <gtest/gtest.h>

#include <ctime>

namespace ot::test {

namespace {

constexpr const char* kMonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kMonitorInterface = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kSessionName = "org.gnome.SessionManager";
constexpr const char* kSessionPath = "/org/gnome/SessionManager";
constexpr const char* kSessionInterface = "org.gnome.SessionManager";

GnomeStandIn* self(void* data) {
  return static_cast<GnomeStandIn*>(data);
}

}  // namespace

// AddIdleWatch takes a uint64 and returns a uint32 watch id, AddUserActiveWatch takes nothing and
// returns an id, and RemoveWatch takes an id and returns nothing.
const sd_bus_vtable GnomeStandIn::kMonitorVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("AddIdleWatch", "t", "u", add_idle_watch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AddUserActiveWatch", "", "u", add_user_active_watch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RemoveWatch", "u", "", remove_watch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("WatchFired", "u", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable GnomeStandIn::kSessionVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("IsInhibited", "u", "b", is_inhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("InhibitorRemoved", "o", 0),
    SD_BUS_VTABLE_END,
};

// If sd_bus_new fails, the constructor returns with bus_ null and no thread started. The object
// tables are added before the names are requested, and the thread starts only once both are in
// place.
GnomeStandIn::GnomeStandIn(const std::string& address, Offers offers) {
  if (sd_bus_new(&bus_) < 0) return;
  sd_bus_set_address(bus_, address.c_str());
  sd_bus_set_bus_client(bus_, 1);
  if (sd_bus_start(bus_) < 0) {
    ADD_FAILURE() << "cannot connect the stand-in to " << address;
    return;
  }
  if (offers.monitor) {
    sd_bus_add_object_vtable(bus_, nullptr, kMonitorPath, kMonitorInterface, kMonitorVtable, this);
    EXPECT_GE(sd_bus_request_name(bus_, kMonitorName, 0), 0);
  }
  if (offers.session_manager) {
    sd_bus_add_object_vtable(bus_, nullptr, kSessionPath, kSessionInterface, kSessionVtable, this);
    EXPECT_GE(sd_bus_request_name(bus_, kSessionName, 0), 0);
  }
  thread_.start(*this);
}

// The thread is stopped before the bus is closed, so no dispatch can run on a freed connection.
GnomeStandIn::~GnomeStandIn() {
  thread_.stop();
  sd_bus_flush_close_unref(bus_);
}

// Like every other action taken from the test side, this goes through thread_.
void GnomeStandIn::fire(std::uint32_t id) {
  thread_.run([this, id] {
    sd_bus_emit_signal(bus_, kMonitorPath, kMonitorInterface, "WatchFired", "u", id);
  });
}

// inhibited_ changes before the signal is sent, so a client that asks IsInhibited again on
// InhibitorRemoved gets the new value.
void GnomeStandIn::set_inhibited(bool inhibited, bool announce_removal) {
  thread_.run([this, inhibited, announce_removal] {
    inhibited_ = inhibited;
    if (announce_removal) {
      sd_bus_emit_signal(bus_, kSessionPath, kSessionInterface, "InhibitorRemoved", "o",
                         "/org/gnome/SessionManager/Inhibitor1");
    }
  });
}

void GnomeStandIn::release_monitor() {
  thread_.run([this] { sd_bus_release_name(bus_, kMonitorName); });
}

// sd-bus gives an absolute monotonic deadline in microseconds, and it is rounded up to whole
// milliseconds so the poll never wakes early: 1500 us left gives (1500 + 999) / 1000 = 2 ms. A
// deadline already past gives 0, none gives -1, and once dead the fd is -1, which poll ignores.
pollfd GnomeStandIn::prepare(int& timeout_ms) {
  timeout_ms = -1;
  if (dead_) return {-1, 0, 0};
  std::uint64_t until = UINT64_MAX;
  if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_usec = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                   static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    timeout_ms = until <= now_usec ? 0 : static_cast<int>((until - now_usec + 999) / 1000);
  }
  return {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0};
}

void GnomeStandIn::dispatch() {
  if (dead_) return;
  int r;
  while ((r = sd_bus_process(bus_, nullptr)) > 0) {
  }
  if (r < 0) dead_ = true;
}

// One counter serves idle and active watches alike, starting at 0x1230, so ids follow the order of
// the calls. The request is recorded before the reply is sent.
int GnomeStandIn::add_idle_watch(sd_bus_message* m, void* data, sd_bus_error*) {
  std::uint64_t interval = 0;
  if (int r = sd_bus_message_read(m, "t", &interval); r < 0) return r;
  GnomeStandIn* s = self(data);
  s->seen_.idle_intervals.push_back(interval);
  s->seen_.idle_watches.push_back(s->next_id_);
  return sd_bus_reply_method_return(m, "u", s->next_id_++);
}

int GnomeStandIn::add_user_active_watch(sd_bus_message* m, void* data, sd_bus_error*) {
  GnomeStandIn* s = self(data);
  s->seen_.active_watches.push_back(s->next_id_);
  return sd_bus_reply_method_return(m, "u", s->next_id_++);
}

int GnomeStandIn::remove_watch(sd_bus_message* m, void* data, sd_bus_error*) {
  std::uint32_t id = 0;
  if (int r = sd_bus_message_read(m, "u", &id); r < 0) return r;
  self(data)->seen_.removed.push_back(id);
  return sd_bus_reply_method_return(m, "");
}

// Answers true only while inhibited_ is set and the asked flags include bit 8: flags 12 gives
// true, flags 4 gives false.
int GnomeStandIn::is_inhibited(sd_bus_message* m, void* data, sd_bus_error*) {
  std::uint32_t flags = 0;
  if (int r = sd_bus_message_read(m, "u", &flags); r < 0) return r;
  GnomeStandIn* s = self(data);
  s->seen_.inhibition_flags.push_back(flags);
  return sd_bus_reply_method_return(m, "b", static_cast<int>(s->inhibited_ && (flags & 8) != 0));
}

}  // namespace ot::test
