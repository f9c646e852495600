// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME's idle source against stand-ins for its idle monitor and session manager (sd-bus in a
// thread of the test) on a private bus of the test's own (dbus-daemon): the watches it adds and
// removes, what it reports, how inhibitions hold an idle period back, and the service going away.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/idle.h"
#include "platform/service_thread.h"
#include "support/temp_dir.h"

extern char** environ;

namespace ot::platform {
namespace {

using namespace std::chrono_literals;
using test::kHangGuard;
using test::ServiceThread;

constexpr const char* kMonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kMonitorInterface = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kSessionName = "org.gnome.SessionManager";
constexpr const char* kSessionPath = "/org/gnome/SessionManager";
constexpr const char* kSessionInterface = "org.gnome.SessionManager";

// A session bus of our own: dbus-daemon with a configuration that starts no services.
class PrivateBus {
 public:
  // `name`: of its socket and configuration file in `dir`.
  PrivateBus(const std::filesystem::path& dir, const std::string& name) {
    const std::filesystem::path config = dir / (name + ".conf");
    test::write_file(config,
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:path=" +
                         (dir / name).string() +
                         "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                         "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Its complaints about resource limits it may not raise are not the test's business.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string config_arg = "--config-file=" + config.string();
    const char* argv[] = {OT_DBUS_DAEMON, config_arg.c_str(), "--nofork", "--print-address=1",
                          nullptr};
    if (posix_spawn(&pid_, OT_DBUS_DAEMON, &actions, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The address line says that it listens.
    std::string line;
    pollfd fd{out[0], POLLIN, 0};
    while (pid_ > 0 && line.find('\n') == std::string::npos &&
           ::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kHangGuard).count())) > 0) {
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (const auto end = line.find('\n'); end != std::string::npos) address_ = line.substr(0, end);
  }
  ~PrivateBus() { end(); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// GNOME's idle monitor and session manager as far as the source uses them, driven by the test.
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

  GnomeStandIn(const std::string& address, Offers offers) {
    if (sd_bus_new(&bus_) < 0) return;
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0) {
      ADD_FAILURE() << "cannot connect the stand-in to " << address;
      return;
    }
    if (offers.monitor) {
      sd_bus_add_object_vtable(bus_, nullptr, kMonitorPath, kMonitorInterface, kMonitorVtable,
                               this);
      EXPECT_GE(sd_bus_request_name(bus_, kMonitorName, 0), 0);
    }
    if (offers.session_manager) {
      sd_bus_add_object_vtable(bus_, nullptr, kSessionPath, kSessionInterface, kSessionVtable,
                               this);
      EXPECT_GE(sd_bus_request_name(bus_, kSessionName, 0), 0);
    }
    thread_.start(*this);
  }
  ~GnomeStandIn() override {
    thread_.stop();
    sd_bus_flush_close_unref(bus_);
  }

  void fire(std::uint32_t id) {
    thread_.run([this, id] {
      sd_bus_emit_signal(bus_, kMonitorPath, kMonitorInterface, "WatchFired", "u", id);
    });
  }
  void set_inhibited(bool inhibited, bool announce_removal) {
    thread_.run([this, inhibited, announce_removal] {
      inhibited_ = inhibited;
      if (announce_removal) {
        sd_bus_emit_signal(bus_, kSessionPath, kSessionInterface, "InhibitorRemoved", "o",
                           "/org/gnome/SessionManager/Inhibitor1");
      }
    });
  }
  void release_monitor() {
    thread_.run([this] { sd_bus_release_name(bus_, kMonitorName); });
  }

  Seen seen() {
    return thread_.inspect([this] { return seen_; });
  }
  template <class F>
  bool wait_until(F condition) {
    return thread_.wait_until([&] { return condition(seen_); });
  }

  pollfd prepare(int& timeout_ms) override {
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
  void dispatch() override {
    if (dead_) return;
    int r;
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (r < 0) dead_ = true;
  }

 private:
  static GnomeStandIn* self(void* data) { return static_cast<GnomeStandIn*>(data); }

  static int add_idle_watch(sd_bus_message* m, void* data, sd_bus_error*) {
    std::uint64_t interval = 0;
    if (int r = sd_bus_message_read(m, "t", &interval); r < 0) return r;
    GnomeStandIn* s = self(data);
    s->seen_.idle_intervals.push_back(interval);
    s->seen_.idle_watches.push_back(s->next_id_);
    return sd_bus_reply_method_return(m, "u", s->next_id_++);
  }
  static int add_user_active_watch(sd_bus_message* m, void* data, sd_bus_error*) {
    GnomeStandIn* s = self(data);
    s->seen_.active_watches.push_back(s->next_id_);
    return sd_bus_reply_method_return(m, "u", s->next_id_++);
  }
  static int remove_watch(sd_bus_message* m, void* data, sd_bus_error*) {
    std::uint32_t id = 0;
    if (int r = sd_bus_message_read(m, "u", &id); r < 0) return r;
    self(data)->seen_.removed.push_back(id);
    return sd_bus_reply_method_return(m, "");
  }
  static int is_inhibited(sd_bus_message* m, void* data, sd_bus_error*) {
    std::uint32_t flags = 0;
    if (int r = sd_bus_message_read(m, "u", &flags); r < 0) return r;
    GnomeStandIn* s = self(data);
    s->seen_.inhibition_flags.push_back(flags);
    return sd_bus_reply_method_return(m, "b", static_cast<int>(s->inhibited_ && (flags & 8) != 0));
  }

  static constexpr sd_bus_vtable kMonitorVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("AddIdleWatch", "t", "u", add_idle_watch, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("AddUserActiveWatch", "", "u", add_user_active_watch,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("RemoveWatch", "u", "", remove_watch, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("WatchFired", "u", 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable kSessionVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("IsInhibited", "u", "b", is_inhibited, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("InhibitorRemoved", "o", 0),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  bool dead_ = false;
  bool inhibited_ = false;
  std::uint32_t next_id_ = 0x1230;  // distinct from small counters and from each other
  Seen seen_;
  ServiceThread thread_;
};

class GnomeIdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<PrivateBus>(dir_.path(), "bus");
    ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start";
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_address_ = old;
    test::set_env("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  }
  void TearDown() override { test::set_env("DBUS_SESSION_BUS_ADDRESS", saved_address_); }

  std::unique_ptr<GnomeStandIn> stand_in(GnomeStandIn::Offers offers = {}) {
    return std::make_unique<GnomeStandIn>(bus_->address(), offers);
  }

  test::TempDir dir_;
  std::unique_ptr<PrivateBus> bus_;
  std::optional<std::string> saved_address_;
};

std::unique_ptr<IdleSource> open_source(std::chrono::milliseconds idle_time) {
  auto opened = open_gnome_idle(idle_time);
  if (!opened) {
    ADD_FAILURE() << opened.error().text;
    return nullptr;
  }
  return std::move(*opened);
}

std::optional<IdleChange> next_change(IdleSource& source) {
  auto change = source.wait(kHangGuard);
  EXPECT_TRUE(change.has_value()) << change.error();
  return change.value_or(std::nullopt);
}

// Lets the source work for a while and says whether it reported anything.
bool reports_something_within(IdleSource& source, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    auto change = source.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()));
    if (!change || change->has_value()) return true;
  }
  return false;
}

// Lets the source work until the stand-in has seen `condition`; false if it reported anything
// meanwhile or the hang guard passed.
template <class F>
bool quiet_until(IdleSource& source, GnomeStandIn& stand_in, F condition) {
  const auto end = std::chrono::steady_clock::now() + kHangGuard;
  while (!condition(stand_in.seen())) {
    if (std::chrono::steady_clock::now() >= end) return false;
    auto change = source.wait(20ms);
    if (!change || change->has_value()) return false;
  }
  return true;
}

TEST_F(GnomeIdleTest, AddsAnIdleWatchOfTheIdleTime) {
  struct Case {
    std::chrono::milliseconds idle_time;
    std::uint64_t interval;
  };
  const Case cases[] = {
      {3000ms, 3000},
      {0x1234ms, 0x1234},
      {std::chrono::milliseconds(0x1'2345'6789), 0x1'2345'6789},  // the interval has 64 bits
  };
  auto service = stand_in();
  for (const Case& c : cases) {
    auto source = open_source(c.idle_time);
    ASSERT_NE(source, nullptr);
    const GnomeStandIn::Seen seen = service->seen();
    ASSERT_FALSE(seen.idle_intervals.empty());
    EXPECT_EQ(seen.idle_intervals.back(), c.interval);
    EXPECT_TRUE(seen.active_watches.empty()) << "no active watch before an idle period";
  }
}

TEST_F(GnomeIdleTest, ReportsIdleWhenTheWatchFiresAndActiveAtTheNextInput) {
  auto service = stand_in();
  auto source = open_source(3000ms);
  ASSERT_NE(source, nullptr);
  auto nothing = source->wait(0ms);
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_EQ(*nothing, std::nullopt);
  const std::uint32_t idle_watch = service->seen().idle_watches.at(0);

  for (int period = 0; period < 2; ++period) {
    service->fire(idle_watch);
    EXPECT_EQ(next_change(*source), IdleChange::Idle) << period;
    GnomeStandIn::Seen seen = service->seen();
    EXPECT_EQ(seen.inhibition_flags,
              std::vector<std::uint32_t>(static_cast<std::size_t>(period) + 1, 8))
        << period;
    ASSERT_EQ(seen.active_watches.size(), static_cast<std::size_t>(period + 1)) << period;
    // The active watch fires once: each idle period adds its own.
    service->fire(seen.active_watches.back());
    EXPECT_EQ(next_change(*source), IdleChange::Active) << period;
  }
  EXPECT_EQ(service->seen().idle_watches.size(), 1u) << "the idle watch serves every period";
}

TEST_F(GnomeIdleTest, AnInhibitionHoldsIdleBackUntilItEnds) {
  struct Case {
    const char* name;
    bool announce_removal;  // InhibitorRemoved; otherwise only asking again finds the end
  };
  const Case cases[] = {
      {"the session manager announces the end", true},
      {"the end is found by asking again", false},
  };
  for (const Case& c : cases) {
    auto service = stand_in();
    auto source = open_source(3000ms);
    ASSERT_NE(source, nullptr);
    service->set_inhibited(true, false);
    service->fire(service->seen().idle_watches.at(0));
    EXPECT_TRUE(quiet_until(*source, *service, [](const GnomeStandIn::Seen& seen) {
      return !seen.inhibition_flags.empty();
    })) << c.name;
    EXPECT_EQ(service->seen().inhibition_flags.at(0), 8u) << c.name;

    service->set_inhibited(false, c.announce_removal);
    EXPECT_EQ(next_change(*source), IdleChange::Idle) << c.name;
    const GnomeStandIn::Seen seen = service->seen();
    ASSERT_EQ(seen.active_watches.size(), 1u) << c.name;
    service->fire(seen.active_watches.at(0));
    EXPECT_EQ(next_change(*source), IdleChange::Active) << c.name;
  }
}

TEST_F(GnomeIdleTest, InputDuringAnInhibitionEndsTheIdlePeriodUnreported) {
  auto service = stand_in();
  auto source = open_source(3000ms);
  ASSERT_NE(source, nullptr);
  const std::uint32_t idle_watch = service->seen().idle_watches.at(0);
  service->set_inhibited(true, false);
  service->fire(idle_watch);
  ASSERT_TRUE(quiet_until(*source, *service, [](const GnomeStandIn::Seen& seen) {
    return !seen.inhibition_flags.empty() && !seen.active_watches.empty();
  }));
  service->fire(service->seen().active_watches.at(0));
  service->set_inhibited(false, true);
  // Longer than the source's pause between questions to the session manager.
  EXPECT_FALSE(reports_something_within(*source, 1500ms));

  // The next idle period is reported as usual.
  service->fire(idle_watch);
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
  const GnomeStandIn::Seen seen = service->seen();
  ASSERT_EQ(seen.active_watches.size(), 2u);
  service->fire(seen.active_watches.back());
  EXPECT_EQ(next_change(*source), IdleChange::Active);
}

TEST_F(GnomeIdleTest, WithoutASessionManagerNothingInhibits) {
  auto service = stand_in({.monitor = true, .session_manager = false});
  auto source = open_source(3000ms);
  ASSERT_NE(source, nullptr);
  service->fire(service->seen().idle_watches.at(0));
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
}

TEST_F(GnomeIdleTest, IgnoresWatchesThatAreNotItsOwn) {
  struct Case {
    const char* name;
    bool from_impostor;
    std::uint32_t id_offset;  // from the source's idle watch
  };
  const Case cases[] = {
      {"another program sends WatchFired", true, 0},
      {"another watch fires", false, 0x100},
  };
  for (const Case& c : cases) {
    auto service = stand_in();
    auto impostor = stand_in({.monitor = false, .session_manager = false});
    auto source = open_source(3000ms);
    ASSERT_NE(source, nullptr);
    const std::uint32_t id = service->seen().idle_watches.at(0) + c.id_offset;
    (c.from_impostor ? impostor : service)->fire(id);
    EXPECT_FALSE(reports_something_within(*source, 300ms)) << c.name;
  }
}

TEST_F(GnomeIdleTest, RemovesItsWatchesWhenDestroyed) {
  auto service = stand_in();
  auto source = open_source(3000ms);
  ASSERT_NE(source, nullptr);
  service->fire(service->seen().idle_watches.at(0));
  ASSERT_EQ(next_change(*source), IdleChange::Idle);
  const GnomeStandIn::Seen seen = service->seen();
  ASSERT_EQ(seen.active_watches.size(), 1u);
  source.reset();
  EXPECT_TRUE(
      service->wait_until([&](const GnomeStandIn::Seen& now) { return now.removed.size() == 2; }));
  std::vector<std::uint32_t> removed = service->seen().removed;
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed,
            (std::vector<std::uint32_t>{seen.idle_watches.at(0), seen.active_watches.at(0)}));
}

TEST_F(GnomeIdleTest, NotOfferedWithoutTheMonitor) {
  struct Case {
    const char* name;
    bool bus;
  };
  const Case cases[] = {
      {"nobody owns org.gnome.Mutter.IdleMonitor", true},
      {"no session bus", false},
  };
  for (const Case& c : cases) {
    auto service = stand_in({.monitor = false, .session_manager = true});
    if (!c.bus) test::set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "none").string());
    auto opened = open_gnome_idle(3000ms);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_FALSE(opened.error().other_daemon) << c.name;
    EXPECT_FALSE(opened.error().text.empty()) << c.name;
    test::set_env("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  }
}

TEST_F(GnomeIdleTest, TheMonitorOrTheBusGoingAwayIsAnError) {
  struct Case {
    const char* name;
    bool whole_bus;
  };
  const Case cases[] = {
      {"the monitor leaves the bus", false},
      {"the session bus ends", true},
  };
  for (const Case& c : cases) {
    if (c.whole_bus) {
      bus_ = std::make_unique<PrivateBus>(dir_.path(), "short-lived-bus");
      test::set_env("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    }
    auto service = stand_in();
    auto source = open_source(3000ms);
    ASSERT_NE(source, nullptr) << c.name;
    if (c.whole_bus) {
      bus_->end();
    } else {
      service->release_monitor();
    }
    auto change = source->wait(kHangGuard);
    ASSERT_FALSE(change.has_value()) << c.name;
    EXPECT_FALSE(change.error().empty()) << c.name;
    EXPECT_FALSE(source->wait(0ms).has_value()) << c.name << ": it stays gone";
  }
}

}  // namespace
}  // namespace ot::platform
