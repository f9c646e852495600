// SPDX-License-Identifier: GPL-3.0-or-later
// The --idle daemon's decisions against a scripted idle source and a pretend show.
#include "app/idle_daemon.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/autostart.h"
#include "app/saver.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

using platform::IdleChange;

// What each wait hands back, in turn; then it asks to stop. A text starting "ends " makes the
// show end with that status at this turn, "lost" loses the source.
struct Script : platform::IdleSource {
  // Turns are used from the front, one per wait. Once none are left, each wait reports no change.
  std::deque<std::string> turns;
  // Points at run's status, so an "ends N" turn sets the exit the pretend show reports.
  std::optional<int>* show_status = nullptr;

  // The timeout is ignored. A turn such as "-", or any other unknown text, returns no change, as a
  // quiet wait would.
  std::expected<std::optional<IdleChange>, std::string> wait(std::chrono::milliseconds) override {
    if (turns.empty()) return std::nullopt;
    const std::string turn = turns.front();
    turns.pop_front();
    if (turn == "idle") return IdleChange::Idle;
    if (turn == "active") return IdleChange::Active;
    if (turn == "lost") return std::unexpected(std::string("the session ended"));
    // Sets the show's status, then returns no change, so the daemon only sees the exit when it
    // next polls the show.
    if (turn.starts_with("ends ")) *show_status = std::stoi(turn.substr(5));
    return std::nullopt;
  }
};

struct Outcome {
  int status;
  std::vector<std::string> log;  // "start", "stop"
};

// Wires the script to an IdleShow. Start logs the call and clears the status, so the show counts
// as running. Poll returns the status, which is empty while running. Stop logs the call and sets
// the status to 143.
Outcome run(std::deque<std::string> turns) {
  Script source;
  std::optional<int> status;
  source.show_status = &status;
  source.turns = std::move(turns);
  Outcome out{};
  const IdleShow show{[&]() -> std::expected<void, std::string> {
                        out.log.push_back("start");
                        status.reset();
                        return {};
                      },
                      [&] { return status; },
                      [&] {
                        out.log.push_back("stop");
                        status = 143;
                      }};
  // The daemon is also given a check that becomes true once every turn has been used, so each run
  // ends with its script.
  out.status = run_idle_daemon(source, show, [&] { return source.turns.empty(); });
  return out;
}

TEST(IdleDaemon, ShowsOncePerIdlePeriod) {
  const struct {
    const char* name;
    std::deque<std::string> turns;
    std::vector<std::string> log;
    int status;
  } cases[] = {
      {"idle starts the show; input and its end wait for the next idle period",
       {"idle", "-", "active", "ends 0", "-", "idle", "-"},
       {"start", "start", "stop"},
       0},
      {"a show that ends before the source hears input is not started again until it does",
       {"idle", "ends 0", "-", "-", "active", "-", "idle", "-"},
       {"start", "start", "stop"},
       0},
      {"a failing show is not started again and again",
       {"idle", "ends 1", "-", "-", "-"},
       {"start"},
       0},
      {"a second idle while showing starts nothing", {"idle", "idle", "-"}, {"start", "stop"}, 0},
      {"input before any idle changes nothing", {"active", "-", "-"}, {}, 0},
      {"a lost source ends the daemon and its show", {"idle", "lost"}, {"start", "stop"}, 1},
  };
  // Each case compares the sequence of starts and stops, and the daemon's exit status. Only a lost
  // source gives 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run(c.turns);
    EXPECT_EQ(out.log, c.log);
    EXPECT_EQ(out.status, c.status);
  }
}

// Minutes become milliseconds: "0.05" × 60000 = 3000. 0.00001 minutes is 0.6 ms and gives 1, but
// 0.000001 (0.06 ms) is refused. 10080 minutes (604800000 ms) is accepted and 10081 is not. Signs,
// exponents, commas, spaces and empty text are all refused.
TEST(IdleDaemon, MinutesAsGiven) {
  const struct {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"10", 600000},          {"0.05", 3000},        {"0.5", 30000},
      {".5", 30000},           {"1.", 60000},         {"10080", 604800000},
      {"0.00001", 1},          {"0", std::nullopt},   {"0.000001", std::nullopt},
      {"10081", std::nullopt}, {"", std::nullopt},    {".", std::nullopt},
      {"-1", std::nullopt},    {"1e3", std::nullopt}, {"1,5", std::nullopt},
      {"1.2.3", std::nullopt}, {" 1", std::nullopt},  {"9999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_idle_minutes(c.text);
    // Compares the millisecond count, or the absence of a result, with the expected value.
    EXPECT_EQ(got ? std::optional<std::int64_t>(got->count()) : std::nullopt, c.ms) << c.text;
  }
}

TEST(Autostart, TheEntryStartsTheSaverAsWrittenAndGoesAgain) {
  // Exec quotes a path with reserved characters and doubles a percent sign.
  EXPECT_NE(autostart_entry("/usr/libexec/xscreensaver/open-tobelund")
                .find("\nExec=/usr/libexec/xscreensaver/open-tobelund --idle 10\n"),
            std::string::npos);
  // A path with a space, quotes and a percent sign is quoted as a whole, with its quotes
  // backslash-escaped and its percent doubled.
  EXPECT_NE(autostart_entry("/opt/my \"saver\"/100%/run")
                .find("\nExec=\"/opt/my \\\"saver\\\"/100%%/run\" --idle 10\n"),
            std::string::npos);

  test::TempDir config;
  // The entry's path is placed under a temporary XDG_CONFIG_HOME, so the real configuration is
  // never touched.
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.path().c_str(), 1), 0);
  const auto path = autostart_entry_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, config / "autostart" / "open-tobelund-saver.desktop");
  const auto on = set_autostart(true, "/usr/bin/x");
  ASSERT_TRUE(on.has_value()) << on.error();
  // The written file has the same length as the generated entry.
  EXPECT_EQ(test::read_file(*path).size(), autostart_entry("/usr/bin/x").size());
  EXPECT_TRUE(set_autostart(false, "/usr/bin/x").value().starts_with("removed "));
  EXPECT_FALSE(std::filesystem::exists(*path));
  // Removing a second time reports that there is no entry, rather than failing.
  EXPECT_TRUE(set_autostart(false, "/usr/bin/x").value().starts_with("no autostart entry at "));
  // Clears the variable so later tests see the environment as it was.
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace ot
