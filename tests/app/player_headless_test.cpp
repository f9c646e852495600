// SPDX-License-Identifier: GPL-3.0-or-later
// The real player on the demo data, in this process, on the headless backend: scripted time and
// events, the presented pixels and rectangles read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "app/player.h"
#include "app/screenshot.h"
#include "app/settings.h"
#include "app/show_moment.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "app/stepping.h"
#include "authoring/demo/demo.h"
#include "platform/headless/headless.h"
#include "present/present.h"
#include "support/demo_data.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
namespace headless = platform::headless;
using namespace std::chrono_literals;
using platform::WindowEvent;
using Kind = WindowEvent::Kind;

WindowEvent key(platform::Key k) {
  WindowEvent e{Kind::KeyPressed};
  e.key = k;
  return e;
}

WindowEvent cursor(double x, double y) {
  WindowEvent e{Kind::CursorMoved};
  e.x = x;
  e.y = y;
  return e;
}

// The demo data in a directory of its own, the script emptied.
struct HeadlessShow {
  test::TempDir dir;
  fs::path settings_file = dir / "TOBELUND.INI";
  test::DemoPictures demo =
      test::write_demo(dir.path());  // the intro as a 640 x 480 window shows it

  HeadlessShow() { headless::reset(); }
  ~HeadlessShow() { headless::reset(); }

  // Loads the data as the programs do (the settings file read, and created with the defaults),
  // then runs the player until the script ends it.
  void run(const PlayerOptions& options = {}) {
    const std::vector<fs::path> candidates{dir.path()};
    auto data = try_load_data(candidates);
    ASSERT_TRUE(data) << data.error().error.display_text();
    auto startup = try_load_startup_resources(std::move(*data), settings_file, {});
    ASSERT_TRUE(startup) << startup.error().display_text();
    fs::remove(settings_file);
    run_player(std::move(*startup), options, FatalStyle::Console, settings_file);
    EXPECT_EQ(headless::loop_error(), "");
  }

  // The first window's screen when the clock reaches `at`.
  std::vector<std::uint32_t>& screen_at(headless::Millis at) {
    auto& shot = shots_.emplace_back();
    headless::schedule(at, [&shot] { shot = headless::windows().at(0).screen; });
    return shot;
  }

 private:
  std::vector<std::vector<std::uint32_t>> shots_ = [] {
    std::vector<std::vector<std::uint32_t>> v;
    v.reserve(16);  // references handed out stay valid
    return v;
  }();
};

std::vector<headless::PresentRecord> presents_between(headless::Millis from, headless::Millis to) {
  std::vector<headless::PresentRecord> out;
  for (const auto& p : headless::presents()) {
    if (p.at >= from && p.at <= to && p.window == 0) out.push_back(p);
  }
  return out;
}

TEST(PlayerHeadless, IntroForTwoSecondsThenTheIsland) {
  HeadlessShow show;
  const auto& first = show.screen_at(10ms);
  const auto& late_intro = show.screen_at(1999ms);
  const auto& island = show.screen_at(2500ms);
  headless::schedule(3000ms, key(platform::Key::Escape));
  show.run();

  EXPECT_EQ(first, show.demo.intro);
  EXPECT_EQ(late_intro, show.demo.intro);
  // Nothing is stepped, so nothing is shown again, until the first step after the intro.
  EXPECT_TRUE(presents_between(1ms, 2054ms).empty());
  EXPECT_FALSE(presents_between(2055ms, 2055ms).empty());
  ASSERT_EQ(island.size(), show.demo.intro.size());
  EXPECT_NE(island, show.demo.intro);
  // In the palette's colours only (no scaling at this size), with sand and sea in it.
  const auto colour = [&](std::size_t index) {
    const Colour c = show.demo.palette.colours[index];
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  };
  std::set<std::uint32_t> palette;
  for (std::size_t i = 0; i < show.demo.palette.colours.size(); ++i) palette.insert(colour(i));
  const std::set<std::uint32_t> seen(island.begin(), island.end());
  EXPECT_TRUE(std::includes(palette.begin(), palette.end(), seen.begin(), seen.end()));
  EXPECT_TRUE(seen.contains(colour(authoring::demo::kSand)));
  EXPECT_TRUE(seen.contains(colour(authoring::demo::kSea)));
}

TEST(PlayerHeadless, ExposedWindowsAreShownWholeStepsOnlyByWhatChanged) {
  HeadlessShow show;
  // During the intro nothing changes, yet the uncovered window is shown again, all of it.
  headless::schedule_expose(1000ms);
  // After a while of stepping, what the steps presented equals a whole repaint of the picture.
  const auto& stepped = show.screen_at(5999ms);
  headless::schedule_expose(5999ms);
  const auto& repainted = show.screen_at(6000ms);
  headless::schedule(6000ms, key(platform::Key::Escape));
  show.run();

  const auto at_expose = presents_between(1000ms, 1000ms);
  ASSERT_EQ(at_expose.size(), 1u);
  EXPECT_TRUE(at_expose[0].rects.empty());
  const auto at_second_expose = presents_between(5999ms, 5999ms);
  ASSERT_EQ(at_second_expose.size(), 1u);
  EXPECT_TRUE(at_second_expose[0].rects.empty());
  EXPECT_EQ(stepped, repainted);

  std::size_t partial = 0;
  for (const auto& p : presents_between(2100ms, 5998ms)) {
    if (p.rects.empty()) continue;
    std::int64_t area = 0;
    for (const platform::Rect& r : p.rects) area += std::int64_t{r.width} * r.height;
    EXPECT_LT(area, 640 * 480);
    ++partial;
  }
  EXPECT_GT(partial, 0u);
}

// Nothing runs between steps, nor at the moments of steps that show nothing new: the loop wakes
// only on the step grid (every 55 ms from the start instant, 2 s after the window's creation),
// for a step that changed the picture (or sounds), and at least every second and a step; what it
// presents is only what changed. The show's quiet moments are slept through.
TEST(PlayerHeadless, WakesOnlyForStepsThatShowSomethingNew) {
  HeadlessShow show;
  headless::schedule(30000ms, key(platform::Key::Escape));
  show.run();

  std::size_t wakes = 0;
  headless::Millis last = 2000ms;
  for (const headless::Millis t : headless::wake_ups()) {
    if (t >= 30000ms) continue;
    EXPECT_GE(t, 2055ms);
    EXPECT_EQ((t - 2000ms).count() % 55, 0) << t.count();
    EXPECT_LE(t - last, 1055ms) << t.count();
    last = t;
    ++wakes;
  }
  const auto stepped = presents_between(2055ms, 29999ms);
  for (const auto& p : stepped) EXPECT_FALSE(p.rects.empty()) << p.at.count();
  EXPECT_GT(stepped.size(), 0u);
  EXPECT_LE(stepped.size(), wakes);
  const std::size_t steps = (30000 - 2000) / 55;
  EXPECT_LT(wakes, steps);
}

// The engine runs ahead of the clock through steps that change nothing, yet at every step's
// moment the window shows that step's picture and the step's sounds start then, never earlier:
// as the engine stepped on its own on the grid.
TEST(PlayerHeadless, EachStepIsShownAndHeardAtItsMoment) {
  HeadlessShow show;
  const std::int64_t at = *parse_at("2026-06-15T10:00");
  const auto load = [&](audio::DeviceOpener opener) {
    auto data = try_load_data(std::vector<fs::path>{show.dir.path()});
    EXPECT_TRUE(data);
    auto startup = try_load_startup_resources(std::move(*data), Settings{}, {}, std::move(opener));
    EXPECT_TRUE(startup);
    startup->clock_reading = file_time_of(at * 60);
    return std::move(*startup);
  };

  // The engine on its own: each step's picture in colour, and the steps that ask for sounds.
  constexpr std::uint64_t kSteps = 600;
  StartupData alone = load({});
  const Palette palette = alone.palette;
  Engine engine = build_engine(alone, false, {});
  std::set<std::uint64_t> sounding;
  std::uint64_t step = 0;
  EngineStepper stepper(
      engine, [&](std::uint64_t ms) { return civil_from_minutes(at + std::int64_t(ms / 60000)); },
      [&](std::span<const std::int32_t> requests) {
        if (!requests.empty()) sounding.insert(step);
      });
  std::vector<std::vector<std::uint32_t>> pictures(kSteps + 1);
  pictures[0] = to_colour(engine.shown().pixels(), palette, false);
  for (step = 1; step <= kSteps; ++step) {
    stepper.run_due(step * kStepMilliseconds);
    pictures[step] = to_colour(engine.shown().pixels(), palette, false);
  }
  ASSERT_FALSE(sounding.empty());

  // The player, its screen and its sound device looked at halfway between steps.
  std::vector<audio::DeviceCallbacks> device;
  StartupData startup = load([&](audio::DeviceCallbacks callbacks) {
    device.push_back(std::move(callbacks));
    return std::expected<audio::OpenDevice, std::string>(
        audio::OpenDevice{std::make_shared<int>(0), 8000, 1});
  });
  std::vector<std::uint64_t> heard;
  std::size_t shown_wrong = 0;
  for (std::uint64_t k = 1; k <= kSteps; ++k) {
    headless::schedule(headless::Millis(2000 + k * kStepMilliseconds + 27), [&, k] {
      if (headless::windows().at(0).screen != pictures[k]) ++shown_wrong;
      if (device.empty()) return;
      std::vector<float> block(220);
      device.back().fill(block);
      if (std::any_of(block.begin(), block.end(), [](float f) { return f != 0.0f; }))
        heard.push_back(k);
    });
  }
  headless::schedule(headless::Millis(2000 + (kSteps + 1) * kStepMilliseconds),
                     key(platform::Key::Escape));
  PlayerOptions options;
  options.at_minutes = at;
  run_player(std::move(startup), options, FatalStyle::Console, std::nullopt);
  EXPECT_EQ(headless::loop_error(), "");

  EXPECT_EQ(shown_wrong, 0u);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), *sounding.begin());
}

TEST(PlayerHeadless, EscapeAndCloseRequestsEndTheLoopAndWriteTheSettingsBack) {
  struct Case {
    const char* name;
    void (*schedule)();
  };
  const Case cases[] = {
      {"Escape", [] { headless::schedule(3000ms, key(platform::Key::Escape)); }},
      {"CloseRequested", [] { headless::schedule(3000ms, WindowEvent{Kind::CloseRequested}); }},
      {"signal", [] { headless::schedule_close_program(3000ms); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessShow show;
    // Keys other than the two of ours change nothing.
    headless::schedule(2500ms, key(platform::Key::Other));
    c.schedule();
    show.run();
    EXPECT_EQ(headless::loop_end(), 3000ms);
    const std::optional<Settings> written = read_settings_file(show.settings_file);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->progress.stored_year, 2026);
    EXPECT_EQ(written->progress.stored_month, 12);
    EXPECT_EQ(written->progress.stored_day, 12);
  }
}

TEST(PlayerHeadless, F12WritesBothScreenshotsBesideTheProgram) {
  HeadlessShow show;
  headless::set_local_date_time({2026, 3, 4, 5, 6});
  headless::schedule(2500ms, key(platform::Key::F12));
  headless::schedule(3000ms, key(platform::Key::Escape));
  testing::internal::CaptureStderr();
  show.run();
  const std::string err = testing::internal::GetCapturedStderr();

  // Taken at the redraw after the key: the ninth step has run by 2.5 s.
  const fs::path base = platform::executable_directory() / screenshot_stem({2026, 3, 4, 5, 6}, 9);
  for (const char* kind : {"-raw.png", "-view.png"}) {
    fs::path file = base;
    file += kind;
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_NE(err.find("saved " + file.string()), std::string::npos) << err;
    EXPECT_EQ(test::read_file(file).at(1), 'P');
    fs::remove(file);
  }
}

TEST(PlayerHeadless, SaverInputWatchEndsOnAMoveOfMoreThanFourPixelsAfterTheGraceSecond) {
  struct Case {
    headless::Millis at;
    double dx;
    headless::Millis end;
  };
  const Case cases[] = {
      {2000ms, 5, 2000ms},  // ends the run
      {2000ms, 3, 4000ms},  // too small
      {600ms, 5, 4000ms},   // within the first second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << " px at " << c.at.count() << " ms");
    HeadlessShow show;
    headless::schedule(100ms, cursor(300, 200));
    headless::schedule(c.at, cursor(300 + c.dx, 200));
    headless::schedule(4000ms, WindowEvent{Kind::CloseRequested});
    PlayerOptions options;
    options.mode = WindowMode::Fullscreen;
    options.input_watch.armed = true;
    show.run(options);
    EXPECT_EQ(headless::loop_end(), c.end);
  }
}

TEST(PlayerHeadless, WindowSizePlaceAndCovers) {
  using platform::Monitor;
  struct Case {
    std::vector<Monitor> monitors;
    platform::Size size;
    int x, y;
  };
  const Case cases[] = {
      {{{{0, 0, 1024, 768}, true}}, {640, 480}, 192, 144},
      {{{{0, 0, 1600, 1200}, true}}, {1280, 960}, 160, 120},
      // Only whole multiples of the frame, on the primary monitor wherever it is listed.
      {{{{0, 0, 800, 600}, false}, {{800, -100, 2560, 1440}, true}}, {1280, 960}, 1440, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width);
    HeadlessShow show;
    headless::set_monitors(c.monitors);
    headless::schedule(100ms, key(platform::Key::Escape));
    show.run();
    ASSERT_EQ(headless::windows().size(), 1u);
    const auto& w = headless::windows()[0];
    EXPECT_EQ(w.attributes.kind, platform::WindowKind::Windowed);
    EXPECT_EQ(w.attributes.title, "Open Tobelund");
    EXPECT_TRUE(w.has_icon);
    EXPECT_EQ(w.size, c.size);
    EXPECT_EQ(w.attributes.min_inner_size, (platform::Size{640, 480}));
    EXPECT_EQ(w.x, c.x);
    EXPECT_EQ(w.y, c.y);
    EXPECT_TRUE(w.cursor_visible);
    EXPECT_EQ(w.screen_size, c.size);
  }

  // Full screen over every monitor: the picture on the primary one, the others black; no cursor.
  HeadlessShow show;
  headless::set_monitors({{{0, 0, 800, 600}, false}, {{800, 0, 1024, 768}, true}});
  headless::schedule(100ms, key(platform::Key::Escape));
  PlayerOptions options;
  options.mode = WindowMode::Fullscreen;
  options.cover_others = true;
  show.run(options);
  ASSERT_EQ(headless::windows().size(), 2u);
  const auto& main = headless::windows()[0];
  const auto& cover = headless::windows()[1];
  EXPECT_EQ(main.attributes.monitor, 1u);
  EXPECT_EQ(main.size, (platform::Size{1024, 768}));
  EXPECT_EQ(cover.attributes.monitor, 0u);
  EXPECT_EQ(cover.size, (platform::Size{800, 600}));
  EXPECT_FALSE(main.cursor_visible);
  EXPECT_FALSE(cover.cursor_visible);
  EXPECT_TRUE(std::all_of(cover.screen.begin(), cover.screen.end(),
                          [](std::uint32_t p) { return p == 0; }));
  EXPECT_EQ(cover.screen.size(), 800u * 600u);
}

}  // namespace
}  // namespace ot
