// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME's idle source against stand-ins for its idle monitor and session manager (sd-bus in a
// thread of the test) on a private bus of the test's own (dbus-daemon): the watches it adds and
// removes, what it reports, how inhibitions hold an idle period back, and the service going away.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/idle.h"
#include "support/gnome_stand_in.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"

namespace ot::platform {
namespace {

using namespace std::chrono_literals;
using test::GnomeStandIn;
using test::kHangGuard;

// Each test gets its own temp directory and its own dbus-daemon there. SetUp points
// DBUS_SESSION_BUS_ADDRESS at that daemon, so open_gnome_idle, which takes no address, connects to
// it. TearDown hands set_env the value saved before that, which is an empty optional when none was
// set.
class GnomeIdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<test::SessionBus>(dir_.path(), "bus");
    ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start";
    // This is read before set_env overwrites it, or TearDown would put back the test's own
    // address.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_address_ = old;
    test::set_env("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  }
  void TearDown() override { test::set_env("DBUS_SESSION_BUS_ADDRESS", saved_address_); }

  std::unique_ptr<GnomeStandIn> stand_in(GnomeStandIn::Offers offers = {}) {
    return std::make_unique<GnomeStandIn>(bus_->address(), offers);
  }

  test::TempDir dir_;
  std::unique_ptr<test::SessionBus> bus_;
  std::optional<std::string> saved_address_;
};

// A failed open becomes a non-fatal failure carrying the source's text, and the function returns
// nullptr, so every caller must ASSERT_NE before using the source.
std::unique_ptr<IdleSource> open_source(std::chrono::milliseconds idle_time) {
  auto opened = open_gnome_idle(idle_time);
  if (!opened) {
    ADD_FAILURE() << opened.error().text;
    return nullptr;
  }
  return std::move(*opened);
}

// Both an error and a timeout without a report yield nullopt. An error also records a failure, so
// a comparison with an IdleChange fails instead of reading an empty result.
std::optional<IdleChange> next_change(IdleSource& source) {
  auto change = source.wait(kHangGuard);
  EXPECT_TRUE(change.has_value()) << change.error();
  return change.value_or(std::nullopt);
}

// Lets the source work for a while and says whether it reported anything.
bool reports_something_within(IdleSource& source, std::chrono::milliseconds span) {
  // A wait may come back early with an empty result, so the loop waits again for whatever time is
  // left. duration_cast truncates toward zero, which means the last wait may be 0ms.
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
  // A zero wait returns at once, with a value holding no change.
  auto nothing = source->wait(0ms);
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_EQ(*nothing, std::nullopt);
  const std::uint32_t idle_watch = service->seen().idle_watches.at(0);

  // The loop runs two periods, and in each the inhibition queries grow by one entry of flags 8 and
  // one new active watch is added. The idle watch is reused, as the check after the loop confirms.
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

// set_inhibited(true, false) makes the service report an inhibition without announcing anything.
// quiet_until then proves the source asked and held the Idle back. Clearing the inhibition, with
// or without the announcement, must release exactly one Idle.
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

// Here input arrives (the active watch fires) while the inhibition still holds back the Idle.
// Ending the inhibition afterwards must then report neither Idle nor Active, because that period
// is over. The next period needs a second active watch, which is why the size check expects 2.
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

// The service offers the monitor but not the session manager, so the Idle is reported without any
// inhibition query in between.
TEST_F(GnomeIdleTest, WithoutASessionManagerNothingInhibits) {
  auto service = stand_in({.monitor = true, .session_manager = false});
  auto source = open_source(3000ms);
  ASSERT_NE(source, nullptr);
  service->fire(service->seen().idle_watches.at(0));
  EXPECT_EQ(next_change(*source), IdleChange::Idle);
}

// The impostor owns no names, so a WatchFired from it is rejected by its sender even though it
// carries the real id. In the other case the genuine service fires an id 0x100 away, which does
// not match the source's watch.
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

// In both cases the failure must not be flagged as another daemon and must carry some text. The
// address is put back at the end of each case so the next case opens on the working bus.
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
    // The socket path is in the temp directory, and nothing listens there.
    if (!c.bus) test::set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "none").string());
    auto opened = open_gnome_idle(3000ms);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_FALSE(opened.error().other_daemon) << c.name;
    EXPECT_FALSE(opened.error().text.empty()) << c.name;
    test::set_env("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  }
}

// The whole-bus case replaces bus_ with a second daemon, so ending it leaves the services of
// earlier cases untouched. After either loss the first wait errors and later waits keep erroring.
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
      bus_ = std::make_unique<test::SessionBus>(dir_.path(), "short-lived-bus");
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
