// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's record of what it drew against the old way: each tick from the whole background,
// each redraw from a comparison of whole layers. Over hours of the demo, every scene of it
// included, the shown layers and the windows must stay the same after every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/startup_resources.h"
#include "app/stepping.h"
#include "authoring/demo/demo.h"
#include "engine/engine.h"
#include "present/present.h"

namespace ot {
namespace {

constexpr std::uint64_t kStepsPerMinute = 60'000 / kStepMilliseconds;

Engine demo_engine(bool track_damage, std::optional<std::size_t> only_entry) {
  StartupData startup =
      load_demo_resources(authoring::demo::demo_data_files(), FatalStyle::Console, {}, false);
  startup.clock_reading = 134'000'000'000'000'000ULL;
  Engine engine = build_engine(startup, false, {});
  engine.track_damage(track_damage);
  if (only_entry) engine.play_only(*only_entry);
  return engine;
}

struct Stretch {
  std::string name;
  LocalTime start;
  std::uint64_t minutes = 0;
  bool dedither = false;
  int width = 640;
  int height = 480;
  std::uint64_t steps_per_redraw = 1;  // more than one: changes pile up between redraws
  std::optional<std::size_t> only_entry;
  bool until_finished = false;  // ends once the entry has been played through twice
};

// Runs both ways side by side; `finished` gets the entries the tracked engine finished.
void run_both_ways(const Stretch& s, std::uint64_t& finished) {
  SCOPED_TRACE(s.name);
  Engine whole = demo_engine(false, s.only_entry);
  Engine tracked = demo_engine(true, s.only_entry);
  const auto local_time = [&s](std::uint64_t now_ms) {
    const auto m = static_cast<int>(now_ms / 60'000) + s.start.hour * 60 + s.start.minute;
    return LocalTime{s.start.year, s.start.month, s.start.day, (m / 60) % 24, m % 60};
  };
  EngineStepper whole_stepper(whole, local_time, {});
  EngineStepper tracked_stepper(tracked, local_time, {});
  Presenter whole_presenter;
  Presenter tracked_presenter;
  const Palette palette = [] {
    StartupData startup =
        load_demo_resources(authoring::demo::demo_data_files(), FatalStyle::Console, {}, false);
    return startup.palette;
  }();
  const std::size_t window_size =
      static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
  std::vector<std::uint32_t> whole_window(window_size);
  std::vector<std::uint32_t> tracked_window(window_size);
  std::vector<PictureRect> rects;

  const std::uint64_t steps = s.minutes * kStepsPerMinute;
  for (std::uint64_t step = 1; step <= steps; ++step) {
    whole_stepper.run_due(step * kStepMilliseconds);
    tracked_stepper.run_due(step * kStepMilliseconds);
    ASSERT_TRUE(whole.shown() == tracked.shown()) << "shown layers differ after step " << step;
    if (step % s.steps_per_redraw != 0) continue;

    static_cast<void>(whole_presenter.present_changes(whole.shown().pixels(), palette, s.dedither,
                                                      whole_window, s.width, s.height, false));
    rects.clear();
    for (const ClipRect& r : tracked.changes()) rects.push_back({r.x0, r.y0, r.x1, r.y1});
    static_cast<void>(tracked_presenter.present_changes(
        tracked.shown().pixels(), palette, s.dedither, tracked_window, s.width, s.height, false,
        std::span<const PictureRect>(rects)));
    tracked.clear_changes();
    ASSERT_TRUE(whole_window == tracked_window) << "windows differ after step " << step;
    if (s.until_finished && tracked.entries_finished() >= 2) break;
  }
  EXPECT_EQ(whole.entries_finished(), tracked.entries_finished());
  finished = tracked.entries_finished();
}

TEST(DamageEquality, HoursOfTheShowGiveTheSamePicturesAndWindows) {
  // Christmas Eve from the morning: the decoration, day scenes and plans one after another.
  std::uint64_t finished = 0;
  run_both_ways({"day", {2026, 12, 24, 9, 0}, 120, false, 640, 480, 1, std::nullopt, false},
                finished);
  if (HasFatalFailure()) return;
  // The night, dedithered, in a window of another shape, with redraws that fall behind.
  run_both_ways({"night", {2026, 6, 15, 23, 0}, 60, true, 1000, 600, 3, std::nullopt, false},
                finished);
}

TEST(DamageEquality, EveryDemoSceneGivesTheSamePicturesAndWindows) {
  const std::size_t entries = authoring::demo::scenes().catalog.size();
  ASSERT_GT(entries, 0u);
  for (std::size_t entry = 0; entry < entries; ++entry) {
    // Hang guard only: a scene of the demo takes minutes, not hours.
    std::uint64_t finished = 0;
    run_both_ways({"entry " + std::to_string(entry),
                   {2026, 7, 14, 10, 0},
                   120,
                   entry % 2 == 1,
                   800,
                   600,
                   1 + entry % 2,
                   entry,
                   true},
                  finished);
    if (HasFatalFailure()) return;
    EXPECT_GE(finished, 2u) << "entry " << entry << " was not played through";
  }
}

}  // namespace
}  // namespace ot
