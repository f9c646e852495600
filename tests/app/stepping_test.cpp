// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stepping.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/constant_rng.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// Runs the stepping at `elapsed_ms` and records, per step, the fine count at its tick.
struct Recorder {
  StepCounts counts;
  std::uint64_t fine_calls = 0;
  std::vector<std::uint64_t> fine_at_tick;

  std::uint64_t at(std::uint64_t elapsed_ms) {
    return run_due_steps(
        counts, elapsed_ms, [&] { ++fine_calls; },
        [&] { fine_at_tick.push_back(counts.fine_count); });
  }
};

TEST(Stepping, FirstStepAndFineCounts) {
  Recorder r;
  EXPECT_EQ(r.at(0), 0u);
  EXPECT_EQ(r.at(54), 0u);  // the start instant is 2 s after the window: 2.054 s runs nothing
  EXPECT_EQ(r.at(55), 1u);  // the first step at 2.055 s
  EXPECT_EQ(r.counts.fine_count, 3u);  // 16, 32, 48 <= 55
  EXPECT_EQ(r.at(110), 1u);
  EXPECT_EQ(r.counts.fine_count, 6u);  // 96 <= 110 < 112
  EXPECT_EQ(r.at(16 * 55), 14u);
  EXPECT_EQ(r.counts.fine_count, 55u);  // 880 <= 880
  EXPECT_EQ(r.fine_calls, 55u);
  EXPECT_EQ(r.fine_at_tick.front(), 3u);
  EXPECT_EQ(next_step_due(r.counts), 17u * 55);
}

TEST(Stepping, StallsAreCaughtUpToALimit) {
  const struct {
    std::uint64_t freeze_ms;
    std::uint64_t steps;
  } cases[] = {
      {1000, 18},  // 18 missed steps all run
      {1100, 20},  // 20 is the most that is caught up
      {1155, 1},   // 21 missed: past the limit, one step runs and the rest is dropped
      {10000, 1},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.at(55 * 100);
    const std::uint64_t before = r.counts.tick_count;
    const std::uint64_t steps = r.at(55 * 100 + c.freeze_ms);
    EXPECT_EQ(steps, c.steps) << c.freeze_ms;
    EXPECT_EQ(r.counts.tick_count, before + c.freeze_ms / 55);
    // After a dropped stretch the fine clock is rebased, not run through.
    EXPECT_EQ(r.counts.fine_count, r.counts.tick_count * 55 / 16);
  }
}

TEST(Stepping, TheStepperDrivesTheEngineOnTheGrid) {
  // A final and a story day's scene that comes as the special (every draw is 10: 10 % 10 == 0).
  EngineData data;
  CatalogEntry final_entry, story;
  final_entry.flags = kFlagFinal;
  final_entry.weight = 1;
  final_entry.window_end = 16;
  final_entry.ads_number = kIdleEntry;
  final_entry.section = 1;
  story = final_entry;
  story.flags = 0;
  story.story_day = 1;
  data.tables.catalog = {final_entry, story};
  Engine engine(std::move(data), StoryProgress{}, Scenery{}, test::constant_rng(10), Layer{},
                false);

  std::vector<std::uint64_t> asked;
  std::vector<std::vector<std::int32_t>> sounds;
  EngineStepper stepper(
      engine,
      [&](std::uint64_t now_ms) {
        asked.push_back(now_ms);
        return LocalTime{2026, 3, 15, 9, static_cast<int>(now_ms / 60000)};
      },
      [&](std::span<const std::int32_t> requests) {
        sounds.emplace_back(requests.begin(), requests.end());
      });
  EXPECT_EQ(stepper.run_due(54), 0u);
  EXPECT_EQ(engine.plans_built(), 0u);
  EXPECT_EQ(stepper.next_due_ms(), 55u);
  EXPECT_EQ(stepper.run_due(55), 1u);
  EXPECT_EQ(engine.scene_clock(), 3u);
  EXPECT_EQ(engine.plan(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(sounds, (std::vector<std::vector<std::int32_t>>{{kSpecialSound}}));
  EXPECT_TRUE(engine.sound_requests().empty());
  // Two steps due at once take the local time of the moment they run.
  EXPECT_EQ(stepper.run_due(170), 2u);
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{55, 170, 170}));
  EXPECT_EQ(engine.scene_clock(), 165u / 16);
  EXPECT_EQ(engine.stored_state().stored_month, 3);
  EXPECT_EQ(stepper.counts().tick_count, 3u);
}

TEST(Stepping, WriteBackOnlyOnStoredStateChanges) {
  test::TempDir dir;
  const fs::path file = dir / "TOBELUND.INI";
  Settings last;
  last.switches.background = false;  // the file's own switch, whatever the run overrides
  StoryProgress engine = last.progress;
  write_back_settings(engine, last, file);
  EXPECT_FALSE(fs::exists(file));

  engine.story_day = 3;
  engine.story_day_mark = 5;
  write_back_settings(engine, last, file);
  const auto bytes = test::read_file(file);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("Background=0\n"), std::string::npos);
  EXPECT_NE(text.find("Introduction=5\n"), std::string::npos);
  EXPECT_EQ(last.progress.story_day, 3);
  EXPECT_FALSE(last.switches.background);

  // A failed write warns once and is not retried until the state changes again.
  const fs::path blocked = dir / "blocked" / "TOBELUND.INI";
  fs::create_directories(blocked);  // a directory where the file should be
  engine.calendar_day_count = 4;
  testing::internal::CaptureStderr();
  write_back_settings(engine, last, blocked);
  write_back_settings(engine, last, blocked);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("warning: cannot save settings to " + blocked.string() + ": "))
      << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line
  EXPECT_EQ(last.progress.calendar_day_count, 4);
}

}  // namespace
}  // namespace ot
