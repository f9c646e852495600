// SPDX-License-Identifier: GPL-3.0-or-later
// The player and the full-screen saver as Wayland clients of weston, whose outputs are drawn on a
// virtual X screen: the picture in a window and full screen with its bars, every output covered,
// the title and app id, screenshots, the input watch and the single instance.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "authoring/demo/demo.h"
#include "present/present.h"
#include "support/demo_data.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wayland_server.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Grab;
using test::RunningProgram;
using test::TempDir;
using test::WaylandServer;

// Our demo beside the programs, and the pictures it must show.
struct Show {
  TempDir dir;
  fs::path player = test::install_program(OT_PLAYER_PATH, dir.path());
  fs::path saver = test::install_program(OT_SAVER_PATH, dir.path());
  test::DemoPictures pictures = test::write_demo(dir.path());
  TempDir data_home;

  std::unique_ptr<RunningProgram> start(const WaylandServer& w, const fs::path& program,
                                        std::vector<std::string> args,
                                        test::RunOptions options = {}) const {
    w.reach(options);
    options.env["SDL_AUDIODRIVER"] = "dummy";
    options.env["XDG_DATA_HOME"] = data_home.path().string();
    return std::make_unique<RunningProgram>(program, args, options);
  }
  std::uint32_t colour(std::uint8_t index) const {
    const Colour c = pictures.palette.colours[index];
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
};

// Grabs until `good` holds or the time is up (a hang guard).
std::optional<Grab> grab_until(const WaylandServer& w, std::chrono::seconds limit,
                               const std::function<bool(const Grab&)>& good) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::optional<Grab> g;
  do {
    g = w.x().grab();
    if (g && good(*g)) return g;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return g;
}

// The `width` x `height` area at (left, top) of the grab equals `expected`.
bool area_is(const Grab& g, int left, int top, int width, int height,
             const std::vector<std::uint32_t>& expected) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (g.at(left + x, top + y) != expected[static_cast<std::size_t>(y * width + x)]) {
        return false;
      }
    }
  }
  return true;
}

bool area_is_black(const Grab& g, int left, int top, int width, int height) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      if (g.at(x, y) != 0) return false;
    }
  }
  return true;
}

// Where the 640 x 480 picture lies in the grab, if anywhere.
std::optional<std::pair<int, int>> find_picture(const Grab& g,
                                                const std::vector<std::uint32_t>& picture) {
  for (int y = 0; y + 480 <= g.height; ++y) {
    for (int x = 0; x + 640 <= g.width; ++x) {
      if (g.at(x, y) == picture[0] && area_is(g, x, y, 640, 480, picture)) return {{x, y}};
    }
  }
  return std::nullopt;
}

std::vector<fs::path> screenshots(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("screenshot-") && name.ends_with(".png") &&
        fs::file_size(e.path()) == 922218) {
      out.push_back(e.path());
    }
  }
  std::ranges::sort(out);
  return out;
}

bool has_error_line(const std::string& err) {
  return err.starts_with("error:") || err.find("\nerror:") != std::string::npos;
}

TEST(Wayland, WindowShowsTheDemoTakesScreenshotsAndEndsOnEscape) {
  WaylandServer w(1280, 800);
  ASSERT_TRUE(w.ok()) << w.failure();
  // The pointer on weston's panel, off any window, so that its keys go to weston and its
  // cursor stays out of the picture.
  ASSERT_TRUE(w.point_at(1279, 5));
  Show show;
  test::RunOptions options;
  options.env["WAYLAND_DEBUG"] = "client";  // the requests, to see the title and the app id
  auto player = show.start(w, show.player, {}, options);

  // The introduction, unscaled (the output is under 1600 x 1200), wherever weston put it.
  std::optional<std::pair<int, int>> at;
  grab_until(w, 20s, [&](const Grab& g) {
    at = find_picture(g, show.pictures.intro);
    return at.has_value();
  });
  ASSERT_TRUE(at.has_value()) << "the introduction is not on the screen";
  const auto [left, top] = *at;

  // Then the island in its place, with sand and sea.
  const auto island = grab_until(
      w, 30s, [&](const Grab& g) { return !area_is(g, left, top, 640, 480, show.pictures.intro); });
  ASSERT_TRUE(island.has_value());
  std::set<std::uint32_t> seen;
  for (int y = top; y < top + 480; ++y) {
    for (int x = left; x < left + 640; ++x) seen.insert(island->at(x, y));
  }
  EXPECT_TRUE(seen.contains(show.colour(authoring::demo::kSand)));
  EXPECT_TRUE(seen.contains(show.colour(authoring::demo::kSea)));

  // F12: both pictures beside the program.
  ASSERT_TRUE(w.x().xdotool({"key", "F12"}).has_value());
  std::vector<fs::path> shots;
  const auto shots_deadline = std::chrono::steady_clock::now() + 30s;
  while (shots.size() < 2 && std::chrono::steady_clock::now() < shots_deadline) {
    std::this_thread::sleep_for(50ms);
    shots = screenshots(show.dir.path());
  }
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(shots[0].filename().string().ends_with("-raw.png"));
  EXPECT_TRUE(shots[1].filename().string().ends_with("-view.png"));

  ASSERT_TRUE(w.x().xdotool({"key", "Escape"}).has_value());
  const test::ProgramRun run = player->finish(30s);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(has_error_line(run.err)) << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find("saved " + shots[0].string() + "\n"), std::string::npos);
  EXPECT_NE(run.err.find(".set_title(\"Open Tobelund\")"), std::string::npos);
  EXPECT_NE(run.err.find(".set_app_id(\"" OT_APP_ID "\")"), std::string::npos);
}

TEST(Wayland, FullScreenKeepsTheAspectBetweenBars) {
  WaylandServer w(1280, 800);
  ASSERT_TRUE(w.ok()) << w.failure();
  Show show;
  auto player = show.start(w, show.player, {"--fullscreen"});

  // The introduction scaled to 1066 x 800 between bars of 107 columns, pixel for pixel.
  std::vector<std::uint32_t> expected(1280 * 800);
  Presenter().scale_into(show.pictures.intro, expected, 1280, 800);
  const auto intro =
      grab_until(w, 20s, [&](const Grab& g) { return area_is(g, 0, 0, 1280, 800, expected); });
  ASSERT_TRUE(intro.has_value());
  EXPECT_TRUE(area_is(*intro, 0, 0, 1280, 800, expected)) << "not the scaled introduction";
  EXPECT_TRUE(area_is_black(*intro, 0, 0, 107, 800));
  EXPECT_TRUE(area_is_black(*intro, 1173, 0, 107, 800));

  // The steps that follow keep the bars.
  const auto stepped =
      grab_until(w, 30s, [&](const Grab& g) { return !area_is(g, 0, 0, 1280, 800, expected); });
  ASSERT_TRUE(stepped.has_value());
  EXPECT_TRUE(area_is_black(*stepped, 0, 0, 107, 800));
  EXPECT_TRUE(area_is_black(*stepped, 1173, 0, 107, 800));
  EXPECT_FALSE(area_is_black(*stepped, 107, 0, 1, 800));
  EXPECT_FALSE(area_is_black(*stepped, 1172, 0, 1, 800));

  player->signal(SIGTERM);
  const test::ProgramRun run = player->finish(30s);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(has_error_line(run.err)) << run.err;
}

TEST(Wayland, SaverCoversEveryOutputOnceAndWatchesThePointer) {
  WaylandServer w(1280, 800, 2);
  ASSERT_TRUE(w.ok()) << w.failure();
  ASSERT_TRUE(w.point_at(100, 100));
  Show show;
  auto saver = show.start(w, show.saver, {"/s"});

  // One output shows the scaled introduction, the other is black.
  std::vector<std::uint32_t> expected(1280 * 800);
  Presenter().scale_into(show.pictures.intro, expected, 1280, 800);
  const auto covered = [&](const Grab& g) {
    return (area_is(g, 0, 0, 1280, 800, expected) && area_is_black(g, 1280, 0, 1280, 800)) ||
           (area_is(g, 1280, 0, 1280, 800, expected) && area_is_black(g, 0, 0, 1280, 800));
  };
  const auto grab = grab_until(w, 20s, covered);
  ASSERT_TRUE(grab.has_value());
  EXPECT_TRUE(covered(*grab)) << "not every output is covered";

  // A second one ends at once, quietly.
  const fs::path lock =
      w.runtime_directory() / ("open-tobelund-saver-" + std::to_string(getuid()) + ".lock");
  const auto lock_deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
  while (!fs::exists(lock) && std::chrono::steady_clock::now() < lock_deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(lock));
  test::RunOptions second_options;
  w.reach(second_options);
  second_options.env["SDL_AUDIODRIVER"] = "dummy";
  const test::ProgramRun second = test::run_program(show.saver, {"/S"}, second_options);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(saver->running());

  // Past the first second, 3 pixels from the first position seen do not end it; 5 do.
  ASSERT_TRUE(w.point_at(100, 101));
  ASSERT_TRUE(w.point_at(100, 100));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(saver->running());
  ASSERT_TRUE(w.point_at(103, 100));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(saver->running());
  ASSERT_TRUE(w.point_at(105, 100));
  const test::ProgramRun run = saver->finish(30s);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(has_error_line(run.err)) << run.err;
  EXPECT_TRUE(fs::exists(show.dir / "TOBELUND.INI"));
}

}  // namespace
}  // namespace ot
