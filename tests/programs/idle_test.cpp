// SPDX-License-Identifier: GPL-3.0-or-later
// The saver's --idle with each source of idleness, the show on a virtual X screen: X11's idle
// counter with a private session bus (the show after the idle time, ended by input and started
// again, held off by org.freedesktop.ScreenSaver's Inhibit), GNOME's idle monitor and a Wayland
// compositor (stand-ins of the test's own that the test drives: watches, inhibitions, events).
#include <gtest/gtest.h>

#include <signal.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "programs/saver_fixture.h"
#include "support/gnome_stand_in.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/wayland_stand_in.h"

namespace ot {
namespace {

using namespace std::chrono_literals;
using test::RunningProgram;
using test::XServer;
using Clock = std::chrono::steady_clock;

bool shown(const XServer& x) {
  const auto found = x.xdotool({"search", "--onlyvisible", "--name", "^Open Tobelund$"});
  return found && !found->empty();
}

// Waits (a hang guard, not a measure) until the show is there or gone as asked.
bool becomes(const XServer& x, bool want, std::chrono::seconds limit = 90s) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;
       std::this_thread::sleep_for(100ms)) {
    if (shown(x) == want) return true;
  }
  return false;
}

// Polls until `done` holds; false when the show appeared meanwhile (or at the hang guard).
template <class F>
bool hidden_until(const XServer& x, F done, std::chrono::seconds limit = 90s) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;
       std::this_thread::sleep_for(100ms)) {
    if (shown(x)) return false;
    if (done()) return true;
  }
  return false;
}

// No show for this long: well past the idle time, so only a wrong start would bring one.
bool stays_hidden(const XServer& x, std::chrono::seconds span = 4s) {
  const auto end = Clock::now() + span;
  return hidden_until(
      x, [&] { return Clock::now() >= end; }, span + 90s);
}

// Ends a running show as a user would: a move of the mouse after the watch's first second.
void touch_mouse(const XServer& x, int to) {
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(to), std::to_string(to)}).has_value());
}

// The daemon's end ends its show, says where idleness came from, and reports no error.
void end_daemon(RunningProgram& idle, const XServer& x, const std::string& source) {
  idle.signal(SIGTERM);
  const test::ProgramRun ended = idle.finish(60s);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_FALSE(shown(x));
  EXPECT_NE(ended.err.find("open-tobelund-saver: the show starts after 3 seconds without input; "
                           "idle time from " +
                           source + "\n"),
            std::string::npos)
      << ended.err;
  EXPECT_EQ(ended.err.find("error:"), std::string::npos) << ended.err;
}

// A program on the session bus, as a video player is.
class BusClient {
 public:
  explicit BusClient(const std::string& address) {
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0) {
      bus_ = sd_bus_unref(bus_);
    }
  }
  ~BusClient() { sd_bus_flush_close_unref(bus_); }
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  bool ok() const { return bus_ != nullptr; }
  // The cookie, or nothing.
  std::optional<std::uint32_t> inhibit() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::optional<std::uint32_t> cookie;
    if (sd_bus_call_method(bus_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss", "a test",
                           "playing a video") >= 0) {
      std::uint32_t value = 0;
      if (sd_bus_message_read(reply, "u", &value) >= 0) cookie = value;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return cookie;
  }
  bool uninhibit(std::uint32_t cookie) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus_, "org.freedesktop.ScreenSaver", "/ScreenSaver",
                                     "org.freedesktop.ScreenSaver", "UnInhibit", &error, nullptr,
                                     "u", cookie);
    sd_bus_error_free(&error);
    return r >= 0;
  }
  bool own(const char* name) { return sd_bus_request_name(bus_, name, 0) >= 0; }

 private:
  sd_bus* bus_ = nullptr;
};

struct IdleRun {
  XServer x{800, 600};
  test::SessionBus bus;
  Saver saver;

  test::RunOptions options() const {
    test::RunOptions o = saver.options(&x);
    o.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    o.env["WAYLAND_DISPLAY"] = std::nullopt;
    return o;
  }
};

TEST(IdleSaver, TheShowAfterTheIdleTimeEndedByInputAndHeldOffByInhibit) {
  IdleRun run;
  ASSERT_TRUE(run.x.ok()) << "Xvfb did not start";
  ASSERT_TRUE(run.bus.ok()) << "dbus-daemon did not start";
  ASSERT_TRUE(run.x.xdotool({"mousemove", "10", "10"}).has_value());
  const auto input_at = Clock::now();
  RunningProgram idle(run.saver.saver, {"--idle", "0.05", "--demo"}, run.options());
  // Nothing at first: the user was active a moment ago (unless this machine stalled for seconds,
  // which would prove nothing either way).
  const bool early = Clock::now() - input_at < 2s;
  if (early) {
    EXPECT_FALSE(shown(run.x));
  }

  ASSERT_TRUE(becomes(run.x, true));
  touch_mouse(run.x, 300);
  ASSERT_TRUE(becomes(run.x, false));
  // The next idle period brings it back.
  ASSERT_TRUE(becomes(run.x, true));

  // A video player holds it off: once the user ends this show, it does not come back ...
  BusClient player(run.bus.address());
  ASSERT_TRUE(player.ok());
  const std::optional<std::uint32_t> cookie = player.inhibit();
  ASSERT_TRUE(cookie.has_value());
  touch_mouse(run.x, 10);
  ASSERT_TRUE(becomes(run.x, false));
  std::this_thread::sleep_for(8s);  // well past the idle time
  EXPECT_FALSE(shown(run.x));
  // ... until it lets go.
  ASSERT_TRUE(player.uninhibit(*cookie));
  ASSERT_TRUE(becomes(run.x, true));

  // A program that leaves the bus leaves no inhibition behind.
  {
    BusClient leaving(run.bus.address());
    ASSERT_TRUE(leaving.inhibit().has_value());
    touch_mouse(run.x, 300);
    ASSERT_TRUE(becomes(run.x, false));
  }
  ASSERT_TRUE(becomes(run.x, true));

  end_daemon(idle, run.x,
             "X11's idle counter (MIT-SCREEN-SAVER); programs hold it off through "
             "org.freedesktop.ScreenSaver");
}

// GNOME: its idle monitor and session manager on a bus that starts no services.
struct GnomeIdleRun {
  XServer x{800, 600};
  Saver saver;
  test::TempDir bus_dir;
  test::SessionBus bus{bus_dir.path(), "bus"};
  test::GnomeStandIn gnome{bus.address(), {}};

  test::RunOptions options() const {
    test::RunOptions o = saver.options(&x);
    o.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    o.env["WAYLAND_DISPLAY"] = std::nullopt;
    return o;
  }
};

TEST(IdleSaver, GnomeTheShowWhenTheWatchFiresNotWhileInhibitedAndAgainNextPeriod) {
  GnomeIdleRun run;
  ASSERT_TRUE(run.x.ok()) << "Xvfb did not start";
  ASSERT_TRUE(run.bus.ok()) << "dbus-daemon did not start";
  RunningProgram idle(run.saver.saver, {"--idle", "0.05", "--demo"}, run.options());
  ASSERT_TRUE(run.gnome.wait_until(
      [](const test::GnomeStandIn::Seen& seen) { return !seen.idle_watches.empty(); }));
  EXPECT_EQ(run.gnome.seen().idle_intervals, std::vector<std::uint64_t>{3000});
  const std::uint32_t idle_watch = run.gnome.seen().idle_watches.at(0);
  // The idle time passes, but only the monitor says that the user is idle.
  EXPECT_TRUE(stays_hidden(run.x));

  // Idle while a program inhibits idleness: asked, and asked again, but no show.
  run.gnome.set_inhibited(true, false);
  run.gnome.fire(idle_watch);
  EXPECT_TRUE(hidden_until(run.x, [&] { return run.gnome.seen().inhibition_flags.size() >= 3; }));
  EXPECT_EQ(run.gnome.seen().inhibition_flags.at(0), 8u);
  // Once it lets go, the source finds out by asking again.
  run.gnome.set_inhibited(false, false);
  ASSERT_TRUE(becomes(run.x, true));
  EXPECT_EQ(run.gnome.seen().active_watches.size(), 1u);

  // Input ends the show; it stays away for the rest of this idle period ...
  touch_mouse(run.x, 300);
  ASSERT_TRUE(becomes(run.x, false));
  EXPECT_TRUE(stays_hidden(run.x));
  // ... and comes back in the next.
  run.gnome.fire(run.gnome.seen().active_watches.back());
  run.gnome.fire(idle_watch);
  ASSERT_TRUE(becomes(run.x, true));
  EXPECT_EQ(run.gnome.seen().active_watches.size(), 2u);

  end_daemon(idle, run.x, "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)");
}

// Wayland: a compositor of the test's own tells of idleness; the show itself draws on X. Its
// socket lies in the runtime folder that the daemon and its show inherit with their lock.
struct WaylandIdleRun {
  XServer x{800, 600};
  Saver saver;
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", saver.runtime.path().string()};
  test::Compositor compositor{true};

  test::RunOptions options() const {
    test::RunOptions o = saver.options(&x);
    o.env["WAYLAND_DISPLAY"] = std::string(test::kCompositorSocket);
    // No session bus: nothing but the compositor has a say.
    o.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (saver.runtime / "no-bus").string();
    return o;
  }
};

TEST(IdleSaver, WaylandTheShowWhenIdledEndedByInputAndAgainAfterResumed) {
  WaylandIdleRun run;
  ASSERT_TRUE(run.x.ok()) << "Xvfb did not start";
  RunningProgram idle(run.saver.saver, {"--idle", "0.05", "--demo"}, run.options());
  ASSERT_TRUE(run.compositor.wait_until(
      [](const test::Compositor::Seen& seen) { return seen.live_notifications == 1; }));
  EXPECT_EQ(run.compositor.seen().timeouts, std::vector<std::uint32_t>{3000});
  EXPECT_TRUE(run.compositor.seen().on_our_seat);
  EXPECT_TRUE(stays_hidden(run.x));

  run.compositor.idled();
  ASSERT_TRUE(becomes(run.x, true));
  touch_mouse(run.x, 300);
  ASSERT_TRUE(becomes(run.x, false));
  EXPECT_TRUE(stays_hidden(run.x));
  run.compositor.resumed();
  run.compositor.idled();
  ASSERT_TRUE(becomes(run.x, true));

  end_daemon(idle, run.x, "the Wayland compositor's idle notifications (ext-idle-notify-v1)");
}

TEST(IdleSaver, StaysOutWhereAnotherDaemonServes) {
  IdleRun run;
  ASSERT_TRUE(run.x.ok()) << "Xvfb did not start";
  ASSERT_TRUE(run.bus.ok()) << "dbus-daemon did not start";
  BusClient other(run.bus.address());
  ASSERT_TRUE(other.ok() && other.own("org.freedesktop.ScreenSaver"));
  const test::ProgramRun ended =
      test::run_program(run.saver.saver, {"--idle", "10", "--demo"}, run.options());
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.err,
            "open-tobelund-saver: another screensaver daemon owns org.freedesktop.ScreenSaver on "
            "this session; nothing to do here\n");
}

}  // namespace
}  // namespace ot
