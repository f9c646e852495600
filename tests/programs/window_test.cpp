// SPDX-License-Identifier: GPL-3.0-or-later
// The player in real windows on a virtual X screen: where its window goes, what it shows before
// and after the first step, full screen with its bars, screenshots, and the ways it ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "app/settings.h"
#include "assets/archive.h"
#include "assets/images.h"
#include "authoring/demo/demo.h"
#include "present/present.h"
#include "support/demo_data.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Grab;
using test::RunningProgram;
using test::TempDir;
using test::XServer;

// The player beside our demo data, and the pictures it must show.
struct Show {
  TempDir dir;
  fs::path player = test::install_program(OT_PLAYER_PATH, dir.path());
  test::DemoPictures pictures = test::write_demo(dir.path());
  Palette& palette = pictures.palette;
  std::vector<std::uint32_t>& intro = pictures.intro;

  std::unique_ptr<RunningProgram> start(const XServer& x, std::vector<std::string> args = {}) {
    test::RunOptions options;
    options.env = {
        {"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
    return std::make_unique<RunningProgram>(player, args, options);
  }
};

// The 640 x 480 picture at (x, y) of the screen equals `expected`.
bool shows(const Grab& g, int x, int y, const std::vector<std::uint32_t>& expected) {
  for (int row = 0; row < 480; ++row) {
    for (int col = 0; col < 640; ++col) {
      if (g.at(x + col, y + row) != expected[static_cast<std::size_t>(row * 640 + col)]) {
        return false;
      }
    }
  }
  return true;
}

// Grabs until `good` holds or the time is up.
std::optional<Grab> grab_until(const XServer& x, std::chrono::steady_clock::time_point until,
                               const std::function<bool(const Grab&)>& good) {
  std::optional<Grab> g;
  do {
    g = x.grab();
    if (g && good(*g)) return g;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return g;
}

std::string text_of(const fs::path& path) {
  const auto bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string today_in_settings() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return "CurrentYear=" + std::to_string(local.tm_year + 1900) +
         "\nCurrentMonth=" + std::to_string(local.tm_mon + 1) +
         "\nCurrentDay=" + std::to_string(local.tm_mday) + "\n";
}

// The picture of a 640 x 480 area, for looking it up among many.
std::string picture_key(const std::vector<std::uint32_t>& pixels) {
  return std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
}

TEST(Window, AtAChosenMomentThePlayerShowsWhatRenderShows) {
  // Christmas Eve: the holiday decoration is on the island from the first picture.
  Show show;
  TempDir frames, summer;
  const auto render = [&](const std::string& at, const fs::path& out, const std::string& ticks) {
    return test::run_program(
        OT_TOOL_PATH, {"render", show.dir.path().string(), "--at", at, "--ticks", ticks, "--every",
                       "1", "--out", out.string()});
  };
  ASSERT_EQ(render("2026-12-24T10:00", frames.path(), "300").status, 0);
  ASSERT_EQ(render("2026-06-01T10:00", summer.path(), "1").status, 0);
  const auto pixels_of = [](const fs::path& file) {
    const auto png = test::decode_png(test::read_file(file));
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; png && i + 3 < png->rgba.size(); i += 4) {
      pixels.push_back(std::uint32_t{png->rgba[i]} << 16 | std::uint32_t{png->rgba[i + 1]} << 8 |
                       png->rgba[i + 2]);
    }
    return pixels;
  };
  EXPECT_NE(pixels_of(frames / "frame-000001.png"), pixels_of(summer / "frame-000001.png"))
      << "the decoration does not show";
  std::set<std::string> rendered;
  for (const auto& entry : fs::directory_iterator(frames.path())) {
    rendered.insert(picture_key(pixels_of(entry.path())));
  }
  ASSERT_EQ(rendered.size() > 1, true);

  // Pictures in memory shared with the server, and through the connection where it shares none.
  for (const auto memory : {XServer::SharedMemory::Offered, XServer::SharedMemory::Refused}) {
    SCOPED_TRACE(memory == XServer::SharedMemory::Offered ? "shared memory" : "no shared memory");
    XServer x(1920, 1080, memory);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    auto player = show.start(x, {"--at", "2026-12-24T10:00"});
    const auto window_picture = [](const Grab& g) {
      std::vector<std::uint32_t> pixels(640 * 480);
      for (int row = 0; row < 480; ++row) {
        for (int col = 0; col < 640; ++col)
          pixels[std::size_t(row * 640 + col)] = g.at(640 + col, 300 + row);
      }
      return pixels;
    };
    // Some step of the player equals render's same step (the show moves on while we look).
    const auto same = grab_until(x, std::chrono::steady_clock::now() + 60s, [&](const Grab& g) {
      return rendered.contains(picture_key(window_picture(g)));
    });
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(rendered.contains(picture_key(window_picture(*same))))
        << "the window never showed one of render's pictures";
    player->signal(SIGTERM);
    const test::ProgramRun run = player->finish(30s);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("open-tobelund: --at plays the show on demand; TOBELUND.INI is left "
                           "as it is\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(show.dir / "TOBELUND.INI"));
  }
}

TEST(Window, CentredIntroThenTheIslandScreenshotsAndEscape) {
  XServer x(1920, 1080);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Show show;
  auto player = show.start(x);
  const auto window = x.find_window("Open Tobelund");
  ASSERT_TRUE(window.has_value());
  const auto geometry = x.geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, 640);
  EXPECT_EQ(geometry->height, 480);
  EXPECT_EQ(geometry->x, 640);  // centred on the 1920 x 1080 screen
  EXPECT_EQ(geometry->y, 300);

  // The introduction until the first step, two seconds after the window appeared. (The time
  // limits here and below only guard against a hang.)
  const auto intro = grab_until(x, std::chrono::steady_clock::now() + 20s,
                                [&](const Grab& g) { return shows(g, 640, 300, show.intro); });
  ASSERT_TRUE(intro.has_value());
  EXPECT_TRUE(shows(*intro, 640, 300, show.intro)) << "the introduction is not on the screen";

  // Then the island: another picture, in the palette's colours only (no scaling at this size),
  // with sand and sea in it.
  const auto island = grab_until(x, std::chrono::steady_clock::now() + 30s,
                                 [&](const Grab& g) { return !shows(g, 640, 300, show.intro); });
  ASSERT_TRUE(island.has_value());
  ASSERT_FALSE(shows(*island, 640, 300, show.intro)) << "the island never came";
  std::set<std::uint32_t> palette;
  for (const Colour& c : show.palette.colours) {
    palette.insert(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
  }
  std::set<std::uint32_t> seen;
  for (int row = 0; row < 480; ++row) {
    for (int col = 0; col < 640; ++col) seen.insert(island->at(640 + col, 300 + row));
  }
  for (const std::uint32_t c : seen) EXPECT_TRUE(palette.contains(c)) << std::hex << c;
  const auto colour = [&](std::uint8_t index) {
    const Colour c = show.palette.colours[index];
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  };
  EXPECT_TRUE(seen.contains(colour(authoring::demo::kSand)));
  EXPECT_TRUE(seen.contains(colour(authoring::demo::kSea)));

  // F12: the raw and the viewed picture beside the program.
  ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", *window, "key", "F12"}).has_value());
  std::vector<fs::path> shots;
  const auto shots_deadline = std::chrono::steady_clock::now() + 30s;
  while (shots.size() < 2 && std::chrono::steady_clock::now() < shots_deadline) {
    std::this_thread::sleep_for(50ms);
    shots.clear();
    for (const auto& e : fs::directory_iterator(show.dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("screenshot-") && name.ends_with(".png") &&
          fs::file_size(e.path()) == 922218) {
        shots.push_back(e.path());
      }
    }
  }
  ASSERT_EQ(shots.size(), 2u);
  std::ranges::sort(shots);
  EXPECT_TRUE(shots[0].filename().string().ends_with("-raw.png"));
  EXPECT_TRUE(shots[1].filename().string().ends_with("-view.png"));
  EXPECT_EQ(test::read_file(shots[0]), test::read_file(shots[1]));  // no dedither: the same

  // Escape ends it; the settings hold the story's state of today.
  ASSERT_TRUE(x.xdotool({"key", "Escape"}).has_value());
  const test::ProgramRun run = player->finish(30s);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("saved " + shots[0].string() + "\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("saved " + shots[1].string() + "\n"), std::string::npos) << run.err;
  EXPECT_NE(text_of(show.dir / "TOBELUND.INI").find(today_in_settings()), std::string::npos)
      << text_of(show.dir / "TOBELUND.INI");
}

TEST(Window, AnUncoveredAreaIsPaintedAgainAtOnce) {
  // The introduction does not change for two seconds, so only the window system's request can
  // bring the covered part back. (Later, any change of the picture would bring all of it back
  // too.) A run whose first step came before the check says nothing either way and is tried
  // again with a new player; the grabs are quick, so that is rare even on a busy machine.
  XServer x(1024, 768);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Show show;
  const test::WindowGeometry area{300, 250, 200, 150};  // inside the window at (192, 144)
  const auto inside_area = [&](int col, int row) {
    return col >= area.x - 192 && col < area.x - 192 + area.width && row >= area.y - 144 &&
           row < area.y - 144 + area.height;
  };
  // Whether the grab shows the introduction outside the covered area, and inside it.
  const auto intro_seen = [&](const Grab& g, bool inside) {
    for (int row = 0; row < 480; ++row) {
      for (int col = 0; col < 640; ++col) {
        if (inside_area(col, row) != inside) continue;
        if (g.at(192 + col, 144 + row) != show.intro[static_cast<std::size_t>(row * 640 + col)])
          return false;
      }
    }
    return true;
  };
  bool decided = false;
  for (int attempt = 0; attempt < 5 && !decided; ++attempt) {
    auto player = show.start(x);
    ASSERT_TRUE(x.find_window("Open Tobelund").has_value());
    const auto intro = grab_until(x, std::chrono::steady_clock::now() + 20s, [&](const Grab& g) {
      return intro_seen(g, false) && intro_seen(g, true);
    });
    ASSERT_TRUE(intro.has_value());
    if (!intro_seen(*intro, false) || !intro_seen(*intro, true)) continue;  // a slow start

    ASSERT_TRUE(x.cover_briefly(area, 0xFFFFFF));
    const auto after = grab_until(x, std::chrono::steady_clock::now() + 20s, [&](const Grab& g) {
      return !intro_seen(g, false) || intro_seen(g, true);
    });
    ASSERT_TRUE(after.has_value());
    if (!intro_seen(*after, false)) continue;  // the first step came meanwhile
    EXPECT_TRUE(intro_seen(*after, true)) << "the uncovered area was not painted again";
    decided = true;
    player->signal(SIGTERM);
    EXPECT_EQ(player->finish(20s).status, 0);
  }
  EXPECT_TRUE(decided) << "in every run the first step came before the uncovered area showed "
                          "the introduction again: it was not painted again";
}

TEST(Window, FullScreenWithBarsAndSigtermEnds) {
  XServer x(1920, 1080);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Show show;
  auto player = show.start(x, {"--fullscreen"});
  const auto window = x.find_window("Open Tobelund");
  ASSERT_TRUE(window.has_value());
  const auto geometry = x.geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->x, 0);
  EXPECT_EQ(geometry->y, 0);
  EXPECT_EQ(geometry->width, 1920);
  EXPECT_EQ(geometry->height, 1080);

  // The introduction scaled by 2.25 between black bars of 240 columns, pixel for pixel.
  std::vector<std::uint32_t> expected(1920 * 1080);
  Presenter().scale_into(show.intro, expected, 1920, 1080);
  const auto grab = grab_until(x, std::chrono::steady_clock::now() + 20s, [&](const Grab& g) {
    return g.width == 1920 && g.height == 1080 && g.pixels == expected;
  });
  ASSERT_TRUE(grab.has_value());
  EXPECT_TRUE(grab->pixels == expected) << "the screen is not the scaled introduction";
  EXPECT_EQ(grab->at(239, 500), 0u);
  EXPECT_EQ(grab->at(1680, 500), 0u);

  // Once the steps have begun, SIGTERM ends the run as a close request: status 0, the settings
  // written.
  const auto stepped = grab_until(x, std::chrono::steady_clock::now() + 30s,
                                  [&](const Grab& g) { return g.pixels != expected; });
  ASSERT_TRUE(stepped.has_value() && stepped->pixels != expected) << "no step was shown";
  player->signal(SIGTERM);
  const test::ProgramRun run = player->finish(30s);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(text_of(show.dir / "TOBELUND.INI").find(today_in_settings()), std::string::npos);
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

// The X server going away mid-show ends the player through our own handler: the settings as they
// stand, one error line, status 1 (not Xlib's words).
TEST(Window, LosingTheDisplayEndsWithTheSettingsWritten) {
  auto x = std::make_unique<XServer>(1024, 768);
  ASSERT_TRUE(x->ok()) << "Xvfb did not start";
  Show show;
  const auto player = show.start(*x);
  ASSERT_TRUE(x->find_window("Open Tobelund").has_value());
  // The first steps store the day they play: the stored state has changed.
  const fs::path ini = show.dir / "TOBELUND.INI";
  const auto until = std::chrono::steady_clock::now() + 60s;
  const auto text = [&] {
    std::error_code ec;
    if (!fs::exists(ini, ec)) return std::string();
    const auto bytes = test::read_file(ini);
    return std::string(bytes.begin(), bytes.end());
  };
  while (text().find("CurrentYear=0\n") != std::string::npos || text().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "no step stored its day";
    std::this_thread::sleep_for(50ms);
  }
  x->stop();
  const test::ProgramRun run = player->finish(60s);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: lost the connection to the display\n");
  EXPECT_EQ(text().find("CurrentYear=0\n"), std::string::npos) << text();
}

}  // namespace
}  // namespace ot
