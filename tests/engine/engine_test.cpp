// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/archive_writer.h"
#include "authoring/script_assembler.h"
#include "support/constant_rng.h"

namespace ot {
namespace {

using test::constant_rng;
using test::draws;

// A scene whose sections each play a short animation: a box, two clock units, the end.
constexpr std::string_view kShortTtm = R"(
  tag 1
  colours 9 9
  box 10 10 4 4
  delay 2
  end_page
  end_animation
  end_page
)";

// Each section plays the same SHORT.TTM through its resource number 1. A catalog entry with ads 1
// and section 1 or 2 therefore has a scene to load.
constexpr std::string_view kShortAds = R"(
  res 1 "SHORT.TTM"
  section 1
    play 1 1 0 1
    end
  section 2
    play 1 1 0 1
    end
)";

// Every .value() turns a failed assembly or a failed archive open into an exception. That
// exception fails whichever test built the world, at the point where it built it.
ResourceArchive scene_archive() {
  // These names must match the res line in kShortAds and the ads_names entry for number 1. Those
  // two links are how an entry's ads number reaches the scripts.
  const std::vector<authoring::ArchiveResource> resources = {
      {"SHORT.TTM", authoring::ttm_resource(authoring::assemble_ttm(kShortTtm).value())},
      {"SHORT.ADS", authoring::ads_resource(authoring::assemble_ads(kShortAds).value())},
  };
  const authoring::ArchiveFiles files = authoring::write_archive(resources);
  return open_archive(files.map, files.data).value();
}

// Defaults to cost 10 and the window 0..16, so most tests only vary flags, weight, ads and
// section. Because the window end is exclusive, phase 16 is outside every entry made here.
CatalogEntry entry(std::uint32_t flags, std::uint8_t weight, std::uint8_t ads, std::uint8_t section,
                   std::uint8_t cost = 10) {
  CatalogEntry e;
  e.flags = flags;
  e.weight = weight;
  e.ads_number = ads;
  e.section = section;
  e.cost = cost;
  e.window_start = 0;
  e.window_end = 16;
  return e;
}

// Matches the date stored by World, so the first tick sees no date change unless a test moves
// stored_day.
constexpr LocalTime kNow{2026, 12, 11, 9, 0};

// Tests edit catalog, progress and scenery before calling make. The output callbacks capture this,
// so the World must outlive every Engine it makes, or warnings and trace lines would be written
// into a dead object.
struct World {
  std::vector<CatalogEntry> catalog;
  StoryProgress progress;
  Scenery scenery;
  bool trace = false;
  std::vector<std::string> warnings;
  std::vector<std::string> trace_lines;

  // Calendar day count and story day both start at 3, and the stored date is kNow's.
  World() {
    progress.calendar_day_count = 3;
    progress.story_day = 3;
    progress.stored_year = kNow.year;
    progress.stored_month = kNow.month;
    progress.stored_day = kNow.day;
    progress.start_time = 900;
    scenery.background = false;
    scenery.clouds = false;
    scenery.waves = false;  // no sea life: the draws stay with the scheduler
  }

  // Rebuilds the archive and copies the current catalog at each call, so a catalog change after
  // make does not reach that engine.
  Engine make(RandomGenerator rng = constant_rng(1)) {
    EngineData data;
    data.archive = scene_archive();
    data.tables.catalog = catalog;
    // Number 2 names a resource that is never written to the archive; the failed-load test relies
    // on that. Numbers with no entry here, such as 77, cover the silent case.
    data.tables.ads_names = {{1, "SHORT.ADS"}, {2, "MISSING.ADS"}};
    EngineOutput output{[this](std::string_view t) { warnings.emplace_back(t); },
                        [this](std::string_view t) { trace_lines.emplace_back(t); }};
    return Engine(std::move(data), progress, scenery, rng, Layer{}, trace, std::move(output));
  }
};

// A step as the player runs it: the 16 ms clock three or four times, then the tick.
void step(Engine& engine, std::uint64_t& fine, std::uint64_t& ticks, const LocalTime& now = kNow) {
  ++ticks;
  // fine counts 16 ms units and ticks counts 55 ms ticks. At tick 1 (55 ms) fine reaches 3 (48
  // ms); at tick 2 (110 ms) it reaches 6; at tick 3 (165 ms) it reaches 10, so one tick in three
  // gets four units.
  while ((fine + 1) * 16 <= ticks * 55) {
    ++fine;
    engine.advance_clock();
  }
  // The tick runs after the clock units, so it sees the time that has elapsed up to it.
  engine.tick(now);
}

// The cases show the start snapped to a half hour: 959 becomes index 20 (10:00) and 945 becomes
// index 19 (9:30). The phase is the half hours since then, modulo 16 across midnight; for example,
// start 930 at 0:00 is 29 half hours later, and 29 % 16 = 13.
TEST(EnginePhase, HalfHoursSinceTheStartTime) {
  const struct {
    std::int32_t start;
    int hour, minute;
    std::int32_t phase;
  } cases[] = {
      {930, 9, 29, 15}, {930, 9, 30, 0}, {930, 17, 30, 0}, {930, 0, 0, 13}, {959, 10, 0, 0},
      {959, 9, 59, 15}, {945, 9, 30, 0}, {945, 9, 29, 15}, {0, 23, 59, 15}, {2359, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_phase(LocalTime{2026, 1, 1, c.hour, c.minute}, c.start), c.phase)
        << c.start << " at " << c.hour << ":" << c.minute;
  }
  EXPECT_EQ(start_time_index(959), 20);
  EXPECT_EQ(start_time_index(945), 19);
}

TEST(EnginePick, EligibilityAndTheWeightedWalk) {
  World w;
  w.catalog = {
      entry(kFlagOpener, 50, 1, 1),                    // another mode
      entry(kFlagFiller, 50, 1, 0),                    // section 0
      entry(kFlagFiller, 50, 1, 1),                    // window below (set below)
      entry(kFlagFiller, 50, 1, 1),                    // a story day's entry
      entry(kFlagFiller, 50, 1, 1, 200),               // cost 200 >> 1 is not below 100
      entry(kFlagFiller | kFlagLayoutLeft, 50, 1, 1),  // layout 1 on layout code 2
      entry(kFlagFiller, 10, 1, 1, 199),               // eligible
      entry(kFlagFiller | kFlagLayoutFixedRight | kFlagNight, 20, 1, 1),  // eligible
  };
  // With phase 2, window_start 3 excludes entry 2. Story day 4 excludes entry 3, since progress is
  // on day 3.
  w.catalog[2].window_start = 3;
  w.catalog[3].story_day = 4;
  Engine engine = w.make(constant_rng(15));
  // Code 2 rejects kFlagLayoutLeft but keeps kFlagLayoutFixedRight. Entry 6's cost of 199 passes
  // because 199 >> 1 = 99 is below 100.
  engine.island_for_test().layout_code = 2;
  // g = 15 % 30 + 1 = 16: past the first eligible entry's 10, into the second's 20.
  EXPECT_EQ(engine.pick(kPickFiller, 2, 100), 7u);
  // Only the weighted walk draws here, so the new generator's value feeds g directly.
  engine.rng_for_test() = constant_rng(9);  // g = 10: the first's weight reaches it
  EXPECT_EQ(engine.pick(kPickFiller, 2, 100), 6u);
  // The window's end is exclusive.
  EXPECT_EQ(engine.pick(kPickFiller, 16, 100), std::nullopt);
  EXPECT_EQ(engine.pick(kPickSpecial, 2, 0), std::nullopt);  // 9 % 10: no special, one draw
}

TEST(EnginePick, TotalWeightOf65536DrawsNothingAndTakesTheFirst) {
  World w;
  w.catalog.assign(257, entry(kFlagFiller, 255, 1, 1));
  w.catalog.push_back(entry(kFlagFiller, 1, 1, 1));  // 257 * 255 + 1 = 65536
  // The final in front shifts the fillers to indices 1..258. Since kPickFiller skips finals, the
  // expected 1 is the first filler.
  w.catalog.insert(w.catalog.begin(), entry(kFlagFinal, 9, 1, 1));
  Engine engine = w.make(constant_rng(1234));
  EXPECT_EQ(engine.pick(kPickFiller, 0, 300), 1u);
  // No draw at all, not even for the special chance that the kPickSpecial cases use.
  EXPECT_EQ(draws(engine.rng()), 0);
}

TEST(EnginePick, SpecialSetsTheStoryDayFromTheCalendar) {
  World w;
  w.progress.calendar_day_count = 5;
  w.progress.story_day = 2;
  w.catalog = {entry(kFlagFinal, 9, 1, 1), entry(0, 1, 1, 0), entry(kFlagSpecial, 3, 1, 2)};
  w.catalog[1].story_day = 5;
  Engine engine = w.make(constant_rng(10));  // 10 % 10 == 0: a special is picked
  // Eligible: entry 1 (story day 5, whatever else it has) and entry 2; g = 10 % 4 + 1 = 3.
  EXPECT_EQ(engine.pick(kPickSpecial, 0, 0), 2u);
  // The special pick copies the calendar count (5) over the story day (2).
  EXPECT_EQ(engine.progress().story_day, 5);
  // One draw decides that a special is picked and one walks the weights.
  EXPECT_EQ(draws(engine.rng()), 2);
}

TEST(EngineLayout, CompatibilityRules) {
  const struct {
    std::uint32_t flags;
    std::int32_t code;
    bool compatible;
  } cases[] = {
      {kFlagLayoutLeft | kFlagLayoutFixedRight, -1, true},
      {kFlagLayoutLeft, 2, false},
      {kFlagLayoutLeft, 1, true},
      {kFlagLayoutFixedRight, 4, false},
      {kFlagLayout4, 8, false},
      {kFlagLayout4 | kFlagLayout8, 8, true},
      {kFlagLayout16, 4, false},
      {kFlagLayout16 | kFlagLayout4, 4, true},
      {kFlagLayout32, 16, false},
      {kFlagLayout32 | kFlagLayout16, 16, true},
      {kFlagLayout8, 1, false},
      {kFlagNight, 63, true},
  };
  // Code -1 takes any flags. A set of layout flags must include the bit matching the code: Layout4
  // alone fails on 8 but passes with Layout8. kFlagNight passes even on 63.
  for (const auto& c : cases) {
    EXPECT_EQ(layout_compatible(c.flags, c.code), c.compatible)
        << std::hex << c.flags << " on " << std::dec << c.code;
  }
}

TEST(EngineLayout, FlagsAppliedToTheIsland) {
  const struct {
    std::int32_t code_before;
    std::uint32_t flags;
    std::int32_t code, tide;
    std::uint8_t mode;
  } cases[] = {
      {-1, kFlagNight, -1, -1, kIslandNight},
      {-1, kFlagNight | kFlagNoIsland, -1, -1, kNoIsland},
      {-1, kFlagLowTide | kFlagLayout4, 4, 0, kIslandDay},
      {-1, kFlagLayoutLeft | kFlagLayoutFixedRight | kFlagLayout16, 1 | 16, -1, kIslandDay},
      {-1, kFlagLayoutFixedRight, 2, -1, kIslandDay},
      {8, kFlagLayoutLeft, 1, -1, kIslandDay},  // the fixed codes replace what was there
      {8, kFlagLayout32, 8 | 32, -1, kIslandDay},
  };
  // The fixed left and right flags set codes 1 and 2 and replace an earlier 8. Layout32 ORs into
  // it (8 | 32). LowTide sets tide 0. Night picks the night island unless NoIsland is also set.
  for (const auto& c : cases) {
    IslandState island;
    island.layout_code = c.code_before;
    apply_entry_flags(island, c.flags);
    EXPECT_EQ(island.layout_code, c.code) << std::hex << c.flags;
    EXPECT_EQ(island.tide, c.tide) << std::hex << c.flags;
    EXPECT_EQ(island.island_mode, c.mode) << std::hex << c.flags;
  }
  IslandState island;
  apply_entry_flags(island, kFlagNoRaft | kFlagNoSeaLife | kFlagNoHoliday);
  EXPECT_TRUE(island.raft_hidden);
  EXPECT_TRUE(island.sea_life_off);
  EXPECT_FALSE(island.holiday_shown);
}

TEST(EnginePlan, AFinalThatOpensIsTheWholePlan) {
  World w;
  w.catalog = {entry(kFlagFiller | kFlagRepeat, 40, 1, 2, 4),
               entry(kFlagFinal | kFlagOpener, 7, 1, 1, 250)};
  Engine engine = w.make(constant_rng(1));
  std::uint64_t fine = 0, ticks = 0;
  std::uint64_t plans = 0;
  // The tick cap makes a stalled engine fail the expectations instead of hanging the test.
  while (engine.plans_built() < 4 && ticks < 2000) {
    step(engine, fine, ticks);
    if (engine.plans_built() != plans) {
      plans = engine.plans_built();
      EXPECT_EQ(engine.plan(), (std::vector<std::size_t>{1}));
    }
  }
  EXPECT_EQ(engine.plans_built(), 4u);
  // Four plans built but three finished: the fourth plan's entry is still running.
  EXPECT_EQ(engine.entries_finished(), 3u);
}

TEST(EnginePlan, FillersRepeatWithinTheBudget) {
  World w;
  w.catalog = {entry(kFlagFinal, 7, 1, 1, 100), entry(kFlagOpener, 5, 1, 2, 50),
               entry(kFlagFiller | kFlagRepeat, 5, 1, 2, 25)};
  Engine engine = w.make(constant_rng(20000));  // a repeat draw of 20000 gives 3
  // One tick builds the whole plan and starts its first entry.
  engine.tick(kNow);
  // Budget 300 - 100 = 200; the opener leaves 150; three fillers of 25 leave 75, three more
  // leave 0, then the final.
  EXPECT_EQ(engine.plan(), (std::vector<std::size_t>{1, 2, 2, 2, 2, 2, 2, 0}));
  // The opener has started; the others wait.
  EXPECT_FALSE(engine.not_started(1));
  EXPECT_TRUE(engine.not_started(0));
  EXPECT_TRUE(engine.not_started(2));
}

TEST(EnginePlan, CountersAcrossADateChange) {
  const struct {
    std::int32_t days, story;
    bool new_date;
    std::int32_t days_after, story_after;
  } cases[] = {
      {11, 12, true, 1, 1},  // 11 -> 12, then outside 2..11: both back to 1
      {5, 7, true, 6, 7},   {5, 5, true, 5, 5},   {1, 1, true, 1, 1},
      {0, 0, true, 1, 1},   {12, 12, true, 1, 1}, {5, 7, false, 5, 7},
  };
  for (const auto& c : cases) {
    World w;
    w.catalog = {entry(kFlagFinal, 7, 1, 1)};
    w.progress.calendar_day_count = c.days;
    w.progress.story_day = c.story;
    // A stored day one behind kNow makes the first tick handle a new date.
    if (c.new_date) w.progress.stored_day = kNow.day - 1;
    Engine engine = w.make(constant_rng(1));  // 1 % 10: no special
    engine.tick(kNow);
    const StoryProgress s = engine.stored_state();
    EXPECT_EQ(s.calendar_day_count, c.days_after) << c.days << "/" << c.story;
    EXPECT_EQ(s.story_day, c.story_after) << c.days << "/" << c.story;
    // Each case clears the mark and stores today's day, whether or not the date changed.
    EXPECT_EQ(s.story_day_mark, 0);
    EXPECT_EQ(s.stored_day, kNow.day);
  }
}

TEST(EngineStory, TheSpecialPlaysWithItsSoundAndAdvancesTheStoryDay) {
  World w;
  w.progress.calendar_day_count = 4;
  w.progress.story_day = 4;
  w.catalog = {entry(kFlagFinal, 9, 1, 1), entry(0, 1, 1, 2)};
  w.catalog[1].story_day = 4;
  Engine engine = w.make(constant_rng(10));  // a special, and it is placed at once (10 < 3275)
  std::uint64_t fine = 0, ticks = 0;
  step(engine, fine, ticks);
  // The special goes first and the final follows.
  EXPECT_EQ(engine.plan(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(engine.story_state(), StoryState::SpecialPlaying);
  EXPECT_EQ(
      std::vector<std::int32_t>(engine.sound_requests().begin(), engine.sound_requests().end()),
      std::vector<std::int32_t>{kSpecialSound});
  // Cleared so that the later empty check sees only requests made after this point.
  engine.clear_sound_requests();

  while (engine.plan_index() == 0 && ticks < 500) step(engine, fine, ticks);
  EXPECT_EQ(engine.story_state(), StoryState::SpecialDone);
  EXPECT_EQ(engine.progress().story_day, 5);
  EXPECT_EQ(engine.stored_state().story_day, 5);
  // The story day and its mark are stored as soon as the special's place in the plan has passed.
  EXPECT_EQ(engine.stored_state().story_day_mark, 5);

  while (engine.plans_built() == 1 && ticks < 1000) step(engine, fine, ticks);
  // The calendar (4) is below the story day (5): no second advance at the next plan, and the
  // mark keeps the day for the settings file (whatever a special pick does to the story day).
  EXPECT_EQ(engine.stored_state().story_day, 5);
  // Building the next plan resets the story state and requests no sound.
  EXPECT_EQ(engine.story_state(), StoryState::None);
  EXPECT_TRUE(engine.sound_requests().empty());
}

TEST(EngineScene, AFailedLoadWarnsOnceAndMovesOnTheSameTick) {
  World w;
  w.catalog = {entry(kFlagFinal, 9, 2, 1), entry(kFlagOpener, 9, 1, 1)};
  Engine engine = w.make(constant_rng(1));
  std::uint64_t fine = 0, ticks = 0;
  step(engine, fine, ticks);
  EXPECT_EQ(engine.plan(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(engine.plan_index(), 0u);  // the opener's scene plays
  // Then the walker may turn to the final's heading first; the tick that tries the load moves on.
  while (w.warnings.empty() && ticks < 500) {
    EXPECT_LT(engine.plan_index(), 2u);
    step(engine, fine, ticks);
  }
  // Exactly one warning, naming the missing resource. The plan index then jumps past both entries
  // in the same tick, leaving no scene.
  ASSERT_EQ(w.warnings.size(), 1u);
  EXPECT_NE(w.warnings[0].find("MISSING.ADS"), std::string::npos) << w.warnings[0];
  EXPECT_EQ(engine.plan_index(), 2u);
  EXPECT_EQ(engine.entries_finished(), 2u);
  EXPECT_FALSE(engine.scene().has_value());
}

TEST(EngineScene, AnAdsNumberWithoutANameFinishesSilently) {
  World w;
  w.catalog = {entry(kFlagFinal, 9, 77, 1)};
  Engine engine = w.make(constant_rng(1));
  engine.tick(kNow);
  // Ads 77 has no name, so the entry counts as done on its first tick and no warning is produced.
  EXPECT_EQ(engine.plan_index(), 1u);
  EXPECT_TRUE(w.warnings.empty());
}

TEST(EngineTrace, PlanAndFinishLines) {
  World w;
  w.trace = true;
  w.catalog = {entry(kFlagFinal | kFlagLowTide | kFlagLayout4, 9, 1, 1),
               entry(kFlagOpener, 9, kIdleEntry, 3)};
  w.catalog[1].end_heading = 3;
  w.catalog[1].end_spot = 2;
  Engine engine = w.make(constant_rng(1));
  std::uint64_t fine = 0, ticks = 0;
  // 10:40 against start 900 is 100 minutes, which is 3 whole half hours: phase 3.
  step(engine, fine, ticks, LocalTime{2026, 12, 11, 10, 40});
  ASSERT_EQ(w.trace_lines.size(), 1u);
  // cfg 0x4 and tide 0 come from the final's LowTide | Layout4 flags. idle:3 is the opener's
  // kIdleEntry entry with section 3.
  EXPECT_EQ(w.trace_lines[0],
            "session: phase 3, day 3/3, island cfg 0x4 tide 0 -> idle:3 SHORT.ADS:1\n");

  while (engine.plans_built() == 1 && ticks < 5000) step(engine, fine, ticks);
  ASSERT_GE(w.trace_lines.size(), 3u);
  // The idle entry ends without a line; the scene's end names its clock, index and entry.
  const std::string& finished = w.trace_lines[1];
  EXPECT_TRUE(finished.starts_with("tick ")) << finished;
  // Plan position 1 is the final, whose ads number and section are both 1.
  EXPECT_TRUE(finished.ends_with(": finished plan entry 1 (1:1)\n")) << finished;
  EXPECT_TRUE(w.trace_lines[2].starts_with("session: ")) << w.trace_lines[2];
}

TEST(EngineTick, IdleEntriesWaitTheirCountdownThenPlaceTheWalker) {
  World w;
  w.catalog = {entry(kFlagFinal, 9, 1, 1), entry(kFlagOpener, 9, kIdleEntry, 3)};
  w.catalog[1].end_spot = 4;
  w.catalog[1].end_heading = 6;
  Engine engine = w.make(constant_rng(1));
  std::uint64_t fine = 0, ticks = 0;
  step(engine, fine, ticks);
  // 1 % 240 + 180 units of 16 ms, less the units since.
  EXPECT_EQ(engine.idle_countdown(), 181);
  while (engine.plan_index() == 0 && ticks < 500) step(engine, fine, ticks);
  // When the countdown runs out, the walker takes the entry's end_spot and end_heading.
  EXPECT_EQ(engine.walker().spot, 4);
  EXPECT_EQ(engine.walker().heading, 6);
  // 181 units of 16 ms make about 52.7 ticks of 55 ms, with two ticks of slack.
  EXPECT_NEAR(static_cast<double>(ticks), 181.0 * 16 / 55, 2);
  // An idle entry never loads a scene.
  EXPECT_FALSE(engine.scene().has_value());
}

TEST(EngineTick, ShownLayerIsTheFinishedFrame) {
  World w;
  w.catalog = {entry(kFlagFinal | kFlagNoIsland, 9, 1, 1)};
  Engine engine = w.make(constant_rng(1));
  engine.tick(kNow);
  // No island: the sea is solid 5 and the scene draws from (0, 0): its box at (10, 10).
  EXPECT_EQ(engine.origin(), (DrawOrigin{0, 0}));
  EXPECT_EQ(engine.shown().at(0, 0), 5);
  EXPECT_EQ(engine.shown().at(12, 12), 9);
  // The box lands only in the shown frame; the background layer under it still holds the sea
  // colour.
  EXPECT_EQ(engine.layers().background.at(12, 12), 5);
}

}  // namespace
}  // namespace ot
