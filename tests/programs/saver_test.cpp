// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver program on Linux: quiet ends, the full-screen saver with its single instance
// and its input watch, on a virtual X screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "authoring/demo/demo.h"
#include "present/present.h"
#include "programs/saver_fixture.h"
#include "support/demo_data.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunningProgram;
using test::TempDir;
using test::XServer;

TEST(Saver, QuietEnds) {
  Saver saver;
  saver.write_demo();
  // ("/c": the dialog is still to come.)
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/scr"}, {"/"}, {"/:5"}, {"/a"}, {"-s"}, {"/p"}, {"/p", "abc"}, {"/c"}}) {
    const test::ProgramRun run = test::run_program(saver.saver, args, saver.options());
    EXPECT_EQ(run.status, 0) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.out + run.err, "") << (args.empty() ? "" : args[0]);
  }
  EXPECT_FALSE(fs::exists(saver.dir / "TOBELUND.INI"));
}

TEST(Saver, UsageErrorsEndWithStatusTwo) {
  Saver saver;
  saver.write_demo();
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> host_window;
    std::string err;
  } cases[] = {
      {{"--s"}, {}, "error: unknown argument --s\n"},
      {{"--window-id", "0x"}, {}, "error: not a window id: 0x\n"},
      {{"--window-id"}, {}, "error: --window-id needs a window id\n"},
      {{"--root"}, "screen", "error: XSCREENSAVER_WINDOW is not a window id: screen\n"},
      {{"--window", "--clouds=on"}, {}, "error: --clouds takes 0 or 1, not on\n"},
  };
  for (const auto& c : cases) {
    test::RunOptions options = saver.options();
    if (c.host_window) options.env["XSCREENSAVER_WINDOW"] = *c.host_window;
    const test::ProgramRun run = test::run_program(saver.saver, c.args, options);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
  EXPECT_FALSE(fs::exists(saver.dir / "TOBELUND.INI"));
}

TEST(Saver, WindowOfItsOwnPlaysUntilTerminated) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--window", "--sounds=0", "--dedither"}}) {
    Saver saver;
    saver.write_demo();
    test::RunOptions options = saver.options();
    options.terminate_after = std::chrono::milliseconds(800);
    const test::ProgramRun run = test::run_program(saver.saver, args, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(fs::exists(saver.dir / "TOBELUND.INI"));  // a window of its own writes back
  }
}

TEST(Saver, MissingDataIsShownAndEndsWithStatusOne) {
  Saver saver;
  const test::ProgramRun run = test::run_program(saver.saver, {"/s"}, saver.options());
  EXPECT_EQ(run.status, 1);
  // The box's text on standard error: both folders looked in, and the per-user one, created, as
  // the place to copy the files to.
  const fs::path user_folder = saver.data_home / "open-tobelund";
  EXPECT_EQ(run.err, "error: missing screensaver file: TOBELUND.SCR in " +
                         saver.dir.path().string() + " or " + user_folder.string() +
                         "\n\nCopy TOBELUND.SCR, RESOURCE.MAP and RESOURCE.001 of the original "
                         "screensaver to:\n" +
                         user_folder.string() + "\n");
  EXPECT_TRUE(fs::is_directory(user_folder));
}

std::string lock_name() {
  return "open-tobelund-saver-" + std::to_string(getuid()) + ".lock";
}

// The saver takes its lock right after its window appears: waits for the file, 30 s at most.
bool appears(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(Saver, FullScreenOnceWatchingTheMouse) {
  XServer x(1280, 720);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Saver saver;
  saver.write_demo();
  ASSERT_TRUE(x.xdotool({"mousemove", "100", "100"}).has_value());
  RunningProgram first(saver.saver, {"/s"}, saver.options(&x));
  const auto window = x.find_window("Open Tobelund");
  ASSERT_TRUE(window.has_value());
  const auto geometry = x.geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, 1280);
  EXPECT_EQ(geometry->height, 720);

  // A second one ends at once, quietly.
  ASSERT_TRUE(appears(saver.runtime / lock_name()));
  const test::ProgramRun second = test::run_program(saver.saver, {"/S"}, saver.options(&x));
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(first.running());

  // During the first second nothing ends it; the anchor is the first position seen.
  ASSERT_TRUE(x.xdotool({"mousemove", "100", "101"}).has_value());
  ASSERT_TRUE(x.xdotool({"mousemove", "100", "100"}).has_value());
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(first.running());
  ASSERT_TRUE(x.xdotool({"mousemove", "103", "100"}).has_value());  // 3 pixels
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(first.running());
  ASSERT_TRUE(x.xdotool({"mousemove", "105", "100"}).has_value());  // 5 pixels: the end
  const test::ProgramRun run = first.finish(30s);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(saver.dir / "TOBELUND.INI"));

  // The instance is free again.
  RunningProgram again(saver.saver, {"/s"}, saver.options(&x));
  ASSERT_TRUE(x.find_window("Open Tobelund").has_value());
  EXPECT_TRUE(again.running());
  again.signal(SIGTERM);
  EXPECT_EQ(again.finish(30s).status, 0);
}

// Without a runtime directory the lock lives in a private folder of the user's cache, never in
// /tmp: what another user leaves at the old /tmp path (a link, a held lock) changes nothing.
TEST(Saver, TheLockIsTheUsersOwn) {
  XServer x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Saver saver;
  saver.write_demo();
  TempDir cache, elsewhere;
  const fs::path old_lock = fs::path("/tmp") / lock_name();
  std::error_code ec;
  fs::remove(old_lock, ec);
  fs::create_symlink(elsewhere / "made-through-a-link", old_lock);
  test::RunOptions options = saver.options(&x);
  options.env["XDG_RUNTIME_DIR"] = std::nullopt;
  options.env["XDG_CACHE_HOME"] = cache.path().string();

  RunningProgram first(saver.saver, {"/s"}, options);
  EXPECT_TRUE(x.find_window("Open Tobelund").has_value());
  EXPECT_TRUE(first.running());
  const fs::path folder = cache / "open-tobelund";
  const fs::path lock = folder / lock_name();
  EXPECT_TRUE(appears(lock));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(elsewhere / "made-through-a-link"));
  // The lock still keeps a second one out.
  const test::ProgramRun second = test::run_program(saver.saver, {"/s"}, options);
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(first.running());
  first.signal(SIGTERM);
  EXPECT_EQ(first.finish(30s).status, 0);
  fs::remove(old_lock, ec);

  // A lock held at the old path by someone else.
  const int held = open(old_lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  RunningProgram again(saver.saver, {"/s"}, options);
  EXPECT_TRUE(x.find_window("Open Tobelund").has_value());
  EXPECT_TRUE(again.running());
  again.signal(SIGTERM);
  EXPECT_EQ(again.finish(30s).status, 0);
  close(held);
  fs::remove(old_lock, ec);
}

// The `width` x `height` area at (left, top) of the screen shows the introduction scaled to that
// size.
bool shows(const XServer& x, int left, int top, int width, int height,
           const std::vector<std::uint32_t>& intro, std::chrono::milliseconds limit = 30s) {
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
  Presenter().scale_into(intro, expected, width, height);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    if (const auto g = x.grab()) {
      bool same = true;
      for (int row = 0; row < height && same; ++row) {
        for (int col = 0; col < width && same; ++col) {
          same =
              g->at(left + col, top + row) == expected[static_cast<std::size_t>(row * width + col)];
        }
      }
      if (same) return true;
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// The same at the top left of the screen.
bool fills(const XServer& x, int width, int height, const std::vector<std::uint32_t>& intro,
           std::chrono::milliseconds limit = 30s) {
  return shows(x, 0, 0, width, height, intro, limit);
}

// The introduction of our demo as the saver plays it when the user's files are missing, from a
// headless render with the same environment.
std::vector<std::uint32_t> fallback_intro(const test::RunOptions& options, const fs::path& out) {
  const test::ProgramRun run =
      test::run_program(OT_TOOL_PATH,
                        {"render", "--demo-fallback", "--at", "2026-06-01T10:00", "--ticks", "0",
                         "--out", out.string()},
                        options);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto png = test::decode_png(test::read_file(out / "frame-000000.png"));
  std::vector<std::uint32_t> colours;
  if (!png) return colours;
  for (std::size_t i = 0; i + 3 < png->rgba.size(); i += 4) {
    colours.push_back(std::uint32_t{png->rgba[i]} << 16 | std::uint32_t{png->rgba[i + 1]} << 8 |
                      png->rgba[i + 2]);
  }
  return colours;
}

// Without the user's files, the launcher's command (a window of its own) and a host's (--root)
// play our demo, whose introduction says where the files go; nothing is written.
TEST(Saver, WithoutDataTheHostModesPlayTheDemo) {
  XServer x(1024, 768);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Saver saver;
  TempDir renders;
  const test::RunOptions options = saver.options(&x);
  const std::vector<std::uint32_t> intro = fallback_intro(options, renders.path());
  ASSERT_EQ(intro.size(), std::size_t{640 * 480});

  {
    RunningProgram launched(saver.saver, {"--window"}, options);
    const auto window = x.find_window("Open Tobelund");
    ASSERT_TRUE(window.has_value());
    const auto at = x.geometry(*window);
    ASSERT_TRUE(at.has_value());
    EXPECT_TRUE(shows(x, at->x, at->y, at->width, at->height, intro))
        << "the window is not the demo's introduction with the note";
    launched.signal(SIGTERM);
    const test::ProgramRun run = launched.finish(30s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  {
    test::HostWindow host(x, 800, 450);
    ASSERT_TRUE(host.ok());
    test::RunOptions hosted_options = options;
    hosted_options.env["XSCREENSAVER_WINDOW"] = host.id_text();
    RunningProgram hosted(saver.saver, {"--root"}, hosted_options);
    EXPECT_TRUE(fills(x, 800, 450, intro)) << "the host window is not the demo's introduction";
    hosted.signal(SIGTERM);
    EXPECT_EQ(hosted.finish(30s).status, 0);
  }
  EXPECT_FALSE(fs::exists(saver.dir / "TOBELUND.INI"));
  EXPECT_FALSE(fs::exists(saver.data_home / "open-tobelund" / "TOBELUND.INI"));
}

// Where nothing can be shown, both programs say so and end; the saver holds no lock then.
TEST(Saver, WithoutADisplayBothProgramsEndWithAnError) {
  Saver saver;
  saver.write_demo();
  const fs::path player = test::install_program(OT_PLAYER_PATH, saver.dir.path());
  const std::map<std::string, std::optional<std::string>> no_displays[] = {
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
      {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", std::nullopt}},  // no server there
  };
  const std::pair<fs::path, std::vector<std::string>> runs[] = {
      {player, {}}, {player, {"--demo"}}, {saver.saver, {"/s"}}, {saver.saver, {"--window"}}};
  for (const auto& environment : no_displays) {
    for (const auto& [program, args] : runs) {
      test::RunOptions options = saver.options();
      options.env["SDL_VIDEODRIVER"] = std::nullopt;
      for (const auto& [name, value] : environment) options.env[name] = value;
      options.limit = 60s;  // a hang guard: it must end by itself
      const test::ProgramRun run = test::run_program(program, args, options);
      const std::string shown = program.filename().string() + (args.empty() ? "" : " " + args[0]);
      EXPECT_EQ(run.status, 1) << shown;
      EXPECT_EQ(run.err,
                "error: cannot create window: no display (set DISPLAY or WAYLAND_DISPLAY)\n")
          << shown;
    }
  }
  // A full-screen saver started afterwards on a real display runs.
  XServer x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  RunningProgram real(saver.saver, {"/s"}, saver.options(&x));
  EXPECT_TRUE(x.find_window("Open Tobelund").has_value());
  EXPECT_TRUE(real.running());
  real.signal(SIGTERM);
  EXPECT_EQ(real.finish(30s).status, 0);
}

TEST(Saver, PreviewInAHostWindowFollowsItAndEndsWithIt) {
  XServer x(1024, 768);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Saver saver;
  const test::DemoPictures pictures = test::write_demo(saver.dir.path());
  // The introduction shows for two seconds: a run whose first step came before the resize was
  // seen says nothing about the resize and is tried again with a new host.
  bool followed = false;
  for (int attempt = 0; attempt < 5 && !followed; ++attempt) {
    test::HostWindow host(x, 400, 300);
    ASSERT_TRUE(host.ok());
    test::RunOptions options = saver.options(&x);
    options.env["SDL_AUDIODRIVER"] = "disk";  // would write this file if it played any sound
    options.env["SDL_DISKAUDIOFILE"] = (saver.dir / "out.raw").string();
    RunningProgram preview(saver.saver, {"--window-id", host.id_text()}, options);
    if (fills(x, 400, 300, pictures.intro)) {
      host.resize(720, 500);
      followed = fills(x, 720, 500, pictures.intro, 3s);
    }
    host.destroy();
    const test::ProgramRun run = preview.finish(30s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(saver.dir / "TOBELUND.INI"));
    EXPECT_FALSE(fs::exists(saver.dir / "out.raw"));
  }
  EXPECT_TRUE(followed) << "the picture did not follow the host's resize";
}

TEST(Saver, RootDrawsIntoTheHostsWindow) {
  XServer x(1024, 768);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Saver saver;
  const test::DemoPictures pictures = test::write_demo(saver.dir.path());
  test::HostWindow host(x, 800, 450);
  ASSERT_TRUE(host.ok());
  test::RunOptions options = saver.options(&x);
  options.env["XSCREENSAVER_WINDOW"] = host.id_text();
  RunningProgram hosted(saver.saver, {"--root"}, options);
  EXPECT_TRUE(fills(x, 800, 450, pictures.intro)) << "the host window is not the introduction";
  // No single-instance lock: a second one runs as well.
  RunningProgram second(saver.saver, {"--root"}, options);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(second.running());
  second.signal(SIGTERM);
  EXPECT_EQ(second.finish(30s).status, 0);
  hosted.signal(SIGTERM);
  const test::ProgramRun run = hosted.finish(30s);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(saver.dir / "TOBELUND.INI"));  // the whole saver writes its settings
}

// The real X screensaver daemon, told to start now, runs our program with --root in its window.
TEST(Saver, RunsUnderXscreensaver) {
  for (const char* tool : {"/usr/bin/xscreensaver", "/usr/bin/xscreensaver-command"}) {
    if (!fs::exists(tool)) GTEST_SKIP() << "xscreensaver is not installed";
  }
  // It launches nothing as root: then it runs as nobody.
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  XServer x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Saver saver;
  const test::DemoPictures pictures = test::write_demo(saver.dir.path());
  TempDir home;
  test::write_file(home / ".xscreensaver",
                   "mode: one\nselected: 0\nlock: False\nfade: False\n"
                   "unfade: False\nsplash: False\nprograms: \"Open Tobelund\" " +
                       saver.saver.string() + " --root\n");  // the README's form
  const auto open_to_others = [](const fs::path& dir) {
    fs::permissions(dir, fs::perms::all);
    for (const auto& entry : fs::directory_iterator(dir)) {
      fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }
  };
  open_to_others(saver.dir.path());
  open_to_others(home.path());
  if (geteuid() == 0) {
    ASSERT_EQ(chown(home.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((home / ".xscreensaver").c_str(), 65534, 65534), 0);
  }
  const auto as_user = [&](std::vector<std::string> command) {
    std::vector<std::string> args{"-i", "PATH=/usr/bin:/bin", "DISPLAY=" + x.display(),
                                  "HOME=" + home.path().string()};
    args.insert(args.end(), prefix.begin(), prefix.end());
    args.insert(args.end(), command.begin(), command.end());
    return args;
  };
  RunningProgram daemon("/usr/bin/env", as_user({"xscreensaver", "--no-splash", "--verbose",
                                                 "--log", (home / "log").string()}));
  // Ready once it answers.
  bool activated = false;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!activated && std::chrono::steady_clock::now() < deadline) {
    activated =
        test::run_program("/usr/bin/env", as_user({"xscreensaver-command", "-activate"})).status ==
        0;
    if (!activated) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(activated) << "xscreensaver did not answer";
  const bool shown = fills(x, 800, 600, pictures.intro);
  // The saver's own --idle stays out of a display xscreensaver serves.
  test::RunOptions idle_options = saver.options(&x);
  idle_options.env["WAYLAND_DISPLAY"] = std::nullopt;
  idle_options.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent";
  const test::ProgramRun idle = test::run_program(saver.saver, {"--idle", "10"}, idle_options);
  EXPECT_EQ(idle.status, 0);
  EXPECT_EQ(idle.err,
            "open-tobelund-saver: xscreensaver runs on this display and starts its screensavers; "
            "nothing to do here\n");
  test::run_program("/usr/bin/env", as_user({"xscreensaver-command", "-exit"}));
  const test::ProgramRun run = daemon.finish(30s);
  EXPECT_TRUE(shown) << "the screen is not our picture; xscreensaver said:\n"
                     << run.err << [&] {
                          if (!fs::exists(home / "log")) return std::string();
                          const auto log = test::read_file(home / "log");
                          return std::string(log.begin(), log.end());
                        }();
}

}  // namespace
}  // namespace ot
