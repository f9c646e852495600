// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME's idle monitor and session manager, as far as the saver's idle source uses them, served
// with sd-bus from a thread of the test and driven by the test: it fires watches, inhibits and
// lets go, and tells what it was asked.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/service_thread.h"

namespace ot::test {

class GnomeStandIn final : public ServiceThread::Loop {
 public:
  struct Seen {
    std::vector<std::uint64_t> idle_intervals;  // of every AddIdleWatch
    std::vector<std::uint32_t> idle_watches;    // the ids given out, in order
    std::vector<std::uint32_t> active_watches;
    std::vector<std::uint32_t> removed;
    std::vector<std::uint32_t> inhibition_flags;  // of every IsInhibited
  };
  struct Offers {
    bool monitor = true;
    bool session_manager = true;
  };

  GnomeStandIn(const std::string& address, Offers offers);
  ~GnomeStandIn() override;
  GnomeStandIn(const GnomeStandIn&) = delete;
  GnomeStandIn& operator=(const GnomeStandIn&) = delete;

  void fire(std::uint32_t id);
  void set_inhibited(bool inhibited, bool announce_removal);
  void release_monitor();

  Seen seen() {
    return thread_.inspect([this] { return seen_; });
  }
  template <class F>
  bool wait_until(F condition) {
    return thread_.wait_until([&] { return condition(seen_); });
  }

  pollfd prepare(int& timeout_ms) override;
  void dispatch() override;

 private:
  static int add_idle_watch(sd_bus_message* m, void* data, sd_bus_error*);
  static int add_user_active_watch(sd_bus_message* m, void* data, sd_bus_error*);
  static int remove_watch(sd_bus_message* m, void* data, sd_bus_error*);
  static int is_inhibited(sd_bus_message* m, void* data, sd_bus_error*);

  static const sd_bus_vtable kMonitorVtable[];
  static const sd_bus_vtable kSessionVtable[];

  sd_bus* bus_ = nullptr;
  bool dead_ = false;
  bool inhibited_ = false;
  std::uint32_t next_id_ = 0x1230;  // distinct from small counters and from each other
  Seen seen_;
  ServiceThread thread_;
};

}  // namespace ot::test
