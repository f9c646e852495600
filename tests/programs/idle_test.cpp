// SPDX-License-Identifier: GPL-3.0-or-later
// The saver's --idle on a virtual X screen with a private session bus: the show after the idle
// time, ended by input and started again, held off by org.freedesktop.ScreenSaver's Inhibit.
#include <gtest/gtest.h>

#include <signal.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <thread>

#include "programs/saver_fixture.h"
#include "support/session_bus.h"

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

// Ends a running show as a user would: a move of the mouse after the watch's first second.
void touch_mouse(const XServer& x, int to) {
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(to), std::to_string(to)}).has_value());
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

  // Ending the daemon ends its show.
  idle.signal(SIGTERM);
  const test::ProgramRun ended = idle.finish(60s);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_FALSE(shown(run.x));
  EXPECT_NE(ended.err.find("open-tobelund-saver: the show starts after 3 seconds without input; "
                           "idle time from X11's idle counter (MIT-SCREEN-SAVER); programs hold "
                           "it off through org.freedesktop.ScreenSaver\n"),
            std::string::npos)
      << ended.err;
  EXPECT_EQ(ended.err.find("error:"), std::string::npos) << ended.err;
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
