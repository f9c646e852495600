// SPDX-License-Identifier: GPL-3.0-or-later
// Black-box runs of the console player: exit statuses and exact output.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/command_line.h"
#include "audio/sound.h"
#include "authoring/archive_writer.h"
#include "authoring/byte_writer.h"
#include "authoring/script_assembler.h"
#include "support/data_set.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using test::run_program;
using test::TempDir;
using test::write_file;

std::vector<std::uint8_t> valid_map_and_data(std::vector<std::uint8_t>* data) {
  const std::vector<authoring::ArchiveResource> resources{
      {"ZEBOHUES.PAL", authoring::chunk("VGA:", {})}};
  auto files = authoring::write_archive(resources);
  *data = std::move(files.data);
  return files.map;
}

// A directory holding the player and (some of) its data files, and an empty per-user data home.
struct Install {
  TempDir dir;
  TempDir data_home;
  fs::path player = test::install_program(OT_PLAYER_PATH, dir.path());

  void write_data(std::string_view scr = "TOBELUND.SCR", std::string_view map = "RESOURCE.MAP",
                  std::string_view data = "RESOURCE.001", const test::DataSet& set = {}) {
    const auto archive = set.archive();
    write_file(dir / scr, authoring::write_executable(set.executable).bytes);
    write_file(dir / map, archive.map);
    write_file(dir / data, archive.data);
  }
  void write_data(const test::DataSet& set) {
    write_data("TOBELUND.SCR", "RESOURCE.MAP", "RESOURCE.001", set);
  }
  // The per-user data folder of the run ($XDG_DATA_HOME/open-tobelund).
  fs::path user_folder() const { return data_home / "open-tobelund"; }
  // SDL's dummy drivers: the audio output opens, and there is no need of a display.
  test::RunOptions quiet() const {
    test::RunOptions options;
    options.env = {{"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"XDG_DATA_HOME", data_home.path().string()}};
    return options;
  }
  test::ProgramRun run(std::vector<std::string> args = {}) {
    return run_program(player, args, quiet());
  }
  // A run that gets as far as its window (on SDL's windowless video driver) and is then ended
  // as a shell would end it, before the first engine step.
  test::ProgramRun play_briefly(std::vector<std::string> args = {}) {
    test::RunOptions options = quiet();
    options.terminate_after = std::chrono::milliseconds(800);
    return run_program(player, args, options);
  }
};

TEST(Player, CommandLineStops) {
  Install install;
  // The help names the two folders of this install.
  const std::vector<fs::path> places{install.dir.path(), install.user_folder()};
  const std::string usage = usage_text(data_places_paragraph(places));
  EXPECT_NE(usage.find(install.user_folder().string()), std::string::npos);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, usage + "\n", ""},
      {{"-h"}, 0, usage + "\n", ""},
      {{"--version"}, 0, "open-tobelund " OT_VERSION "\n", ""},
      {{"--version", "--bogus"}, 0, "open-tobelund " OT_VERSION "\n", ""},
      {{"--colour"}, 2, "", "unknown argument --colour\n\n" + usage + "\n"},
      {{"--bogus", "--version"}, 2, "", "unknown argument --bogus\n\n" + usage + "\n"},
      {{"--sounds=yes"}, 2, "", "--sounds takes 0 or 1, not yes\n\n" + usage + "\n"},
      {{"--waves="}, 2, "", "--waves takes 0 or 1, not \n\n" + usage + "\n"},
  };
  for (const auto& c : cases) {
    const auto run = install.run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.out, c.out) << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
}

constexpr std::string_view kDefaultSettings =
    "[ScreenSaver.Driftrevel]\nBackground=1\nClouds=1\nWaves=1\nSounds=1\nDedither=0\nSoftAudio=0\n"
    "NumDays=0\nIntroduction=0\nCurrentYear=0\nCurrentMonth=0\nCurrentDay=0\nStartTime=900\n";

std::string text_of(const fs::path& path) {
  const auto bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Player, LoadsTheDataAndPlaysUntilTerminated) {
  Install install;
  install.write_data("tobelund.scr", "resource.map", "Resource.001");
  const auto run = install.play_briefly({"--fullscreen", "--cover-others", "--sounds=0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // No settings file yet: the defaults are written.
  EXPECT_EQ(text_of(install.dir / "TOBELUND.INI"), kDefaultSettings);
  // The tool's check agrees (an installer asks it before it copies the files).
  const auto check = run_program(OT_TOOL_PATH, {"check", install.dir.path().string()});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "ok\n");
  EXPECT_EQ(check.err, "");
}

TEST(Player, SettingsFileIsKeptOrRepaired) {
  const struct {
    std::string before;
    std::string after;
    std::string problem;  // of a file that is repaired and kept as TOBELUND.INI.bak
  } cases[] = {
      {"[Other]\nSounds=7\n", "[Other]\nSounds=7\n", ""},  // nothing of ours: left alone
      {"[screensaver.driftrevel]\n NumDays = 3 \nStartTime=+930\n",
       "[screensaver.driftrevel]\n NumDays = 3 \nStartTime=+930\n", ""},
      {"[ScreenSaver.Driftrevel]\nSounds=2\n", std::string(kDefaultSettings),
       "line 2 \"Sounds=2\""},
      {"[ScreenSaver.Driftrevel]\n; a comment\n", std::string(kDefaultSettings),
       "line 2 \"; a comment\""},
  };
  for (const auto& c : cases) {
    Install install;
    install.write_data();
    const fs::path ini = install.dir / "TOBELUND.INI";
    write_file(ini, c.before);
    const auto run = install.play_briefly({"--sounds=0"});  // an override is not written back
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(text_of(ini), c.after) << c.before;
    if (c.problem.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_FALSE(fs::exists(install.dir / "TOBELUND.INI.bak"));
    } else {
      EXPECT_EQ(run.err, "warning: " + ini.string() + ": " + c.problem +
                             "; the defaults are in use, the old file is kept as " + ini.string() +
                             ".bak\n");
      EXPECT_EQ(text_of(install.dir / "TOBELUND.INI.bak"), c.before);
    }
  }
}

TEST(Player, StartupErrors) {
  authoring::ExecutableSpec wrong_build = authoring::default_executable_spec();
  wrong_build.ads_names.at(1).name = "ACTIVITY.ADX";
  authoring::ExecutableSpec no_final = authoring::default_executable_spec();
  for (auto& record : no_final.catalog) record.flags &= ~0x4u;

  std::vector<std::uint8_t> not_ne(64, 0);
  not_ne[0] = 'M';
  not_ne[1] = 'Z';
  not_ne[60] = 62;  // "NE" would have to be at 62: the file ends there

  const struct {
    std::optional<std::vector<std::uint8_t>> executable;
    std::optional<authoring::ExecutableSpec> plan;
    std::string missing_resource;
    std::string err;
    bool settings_read;  // the settings file is read (here: written) before the catalog check
  } cases[] = {
      {std::vector<std::uint8_t>{'M', 'Z'},
       {},
       "",
       "invalid screensaver data: TOBELUND is not an executable",
       false},
      {not_ne, {}, "", "invalid screensaver data: TOBELUND is not a Win16 NE executable", false},
      {{},
       wrong_build,
       "",
       "invalid screensaver data: unsupported TOBELUND.SCR build (expected the 1992 release)",
       false},
      {{}, no_final, "", "invalid screensaver data: scene catalog has no final scene", true},
      {{}, {}, "HOLIDAY.BMP", "missing screensaver file: HOLIDAY.BMP", true},
      {{}, {}, "ZEBOHUES.PAL", "missing screensaver file: ZEBOHUES.PAL", true},
      {{}, {}, "INTRO.SCR", "missing screensaver file: INTRO.SCR", true},
  };
  for (const auto& c : cases) {
    Install install;
    test::DataSet set;
    if (c.plan) set.executable = *c.plan;
    if (!c.missing_resource.empty()) set.without(c.missing_resource);
    install.write_data(set);
    if (c.executable) write_file(install.dir / "TOBELUND.SCR", *c.executable);
    // The tool's check says what the player says, and writes no settings file.
    const auto check = run_program(OT_TOOL_PATH, {"check", install.dir.path().string()});
    EXPECT_EQ(check.status, 1) << c.err;
    EXPECT_EQ(check.err, "error: " + c.err + "\n");
    EXPECT_FALSE(fs::exists(install.dir / "TOBELUND.INI"));
    const auto run = install.run();
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, "error: " + c.err + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fs::exists(install.dir / "TOBELUND.INI"), c.settings_read) << c.err;
  }

  // The sound output is opened before the catalog is checked: without one, its warning comes
  // first.
  Install install;
  test::DataSet set;
  set.executable = no_final;
  install.write_data(set);
  test::RunOptions options = install.quiet();
  options.env["SDL_AUDIODRIVER"] = "no-such-driver";
  const auto run = run_program(install.player, {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("warning: audio disabled: ")) << run.err;
  EXPECT_TRUE(
      run.err.ends_with("\nerror: invalid screensaver data: scene catalog has no final scene\n"))
      << run.err;
  EXPECT_EQ(std::ranges::count(run.err, '\n'), 2);
}

TEST(Player, MissingFiles) {
  Install install;
  const std::string dir = install.dir.path().string();
  auto run = install.run();
  EXPECT_EQ(run.status, 1);
  // Looked for beside the program, then in the per-user data folder.
  EXPECT_EQ(run.err, "error: missing screensaver file: TOBELUND.SCR in " + dir + " or " +
                         install.user_folder().string() + "\n");
  EXPECT_EQ(run.out, "");

  install.write_data();
  fs::remove(install.dir / "RESOURCE.001");
  run = install.run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: missing screensaver file: RESOURCE.001 in " + dir + "\n");

  // A file that cannot be read is named with the system's words: /proc/self/mem says "I/O
  // error" at its start, whoever reads it.
  fs::remove(install.dir / "RESOURCE.MAP");
  fs::create_symlink("/proc/self/mem", install.dir / "RESOURCE.MAP");
  run = install.run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: I/O error: " + (install.dir / "RESOURCE.MAP").string() +
                         ": Input/output error\n");
}

TEST(Player, FindsTheDataInTheUserFolder) {
  Install install;
  const test::DataSet set;
  const auto archive = set.archive();
  fs::create_directories(install.user_folder());
  write_file(install.user_folder() / "TOBELUND.SCR",
             authoring::write_executable(set.executable).bytes);
  write_file(install.user_folder() / "RESOURCE.MAP", archive.map);
  write_file(install.user_folder() / "RESOURCE.001", archive.data);
  const auto run = install.play_briefly({"--sounds=0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The settings live with the data.
  EXPECT_EQ(text_of(install.user_folder() / "TOBELUND.INI"), kDefaultSettings);
  EXPECT_FALSE(fs::exists(install.dir / "TOBELUND.INI"));
}

TEST(Player, OnDemandLeavesTheSettingsFileAsItIs) {
  // An unusable file is not repaired, a usable one from another day not moved on.
  const std::string kept[] = {"[ScreenSaver.Driftrevel]\nNumDays=many\n",
                              "[ScreenSaver.Driftrevel]\nNumDays=3\nIntroduction=2\n"
                              "CurrentYear=2020\nCurrentMonth=1\nCurrentDay=1\n"};
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--at", "2026-12-24T10:00"}, "open-tobelund: --at plays the show on demand; "},
      {{"--scene", "1"}, "open-tobelund: --scene plays the show on demand; "},
  };
  for (const auto& c : cases) {
    for (const std::string& text : kept) {
      Install install;
      install.write_data();
      write_file(install.dir / "TOBELUND.INI", text);
      test::RunOptions options = install.quiet();
      options.terminate_after = std::chrono::milliseconds(4000);  // steps have run by then
      const auto run = run_program(install.player, c.args, options);
      EXPECT_EQ(run.status, 0) << run.err;
      // Said once, first (the small test set's missing pictures are warned of after it).
      EXPECT_TRUE(run.err.starts_with(c.said + "TOBELUND.INI is left as it is\n")) << run.err;
      EXPECT_EQ(run.err.find("left as it is", run.err.find("left as it is") + 1),
                std::string::npos);
      EXPECT_EQ(text_of(install.dir / "TOBELUND.INI"), text) << c.args[0];
      EXPECT_FALSE(fs::exists(install.dir / "TOBELUND.INI.bak"));
    }
  }
  Install install;
  install.write_data();
  const auto outside = install.run({"--scene", "99"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_TRUE(outside.err.starts_with("error: --scene takes a catalog entry from 1 to "))
      << outside.err;
  EXPECT_FALSE(fs::exists(install.dir / "TOBELUND.INI"));
}

TEST(Player, DataErrors) {
  std::vector<std::uint8_t> data;
  const auto map = valid_map_and_data(&data);
  authoring::ByteWriter out_of_range;
  out_of_range.zeros(19).u16(1).u32(0).u32(2000);
  authoring::ByteWriter data_out_of_range;
  data_out_of_range.fixed_text("big.bmp", 13).u32(5000).zeros(1100);

  const struct {
    std::vector<std::uint8_t> map, data;
    std::string err;
  } cases[] = {
      {map, std::vector<std::uint8_t>(1023, 0),
       "invalid screensaver data: RESOURCE.001 is the installer placeholder; install the "
       "screensaver first"},
      {{},
       std::vector<std::uint8_t>(1023, 0),  // the placeholder is reported before the index
       "invalid screensaver data: RESOURCE.001 is the installer placeholder; install the "
       "screensaver first"},
      {std::vector<std::uint8_t>(20, 0), data, "invalid screensaver data: RESOURCE.MAP too small"},
      {[] {
         authoring::ByteWriter w;
         w.zeros(19).u16(3).zeros(8);
         return w.take();
       }(),
       data, "invalid screensaver data: truncated data"},
      {out_of_range.view(), data, "invalid screensaver data: RESOURCE.MAP entry out of range"},
      {[] {
         authoring::ByteWriter w;
         w.zeros(19).u16(1).u32(0).u32(0);
         return w.take();
       }(),
       data_out_of_range.view(), "invalid screensaver data: BIG.BMP: data out of range"},
  };
  for (const auto& c : cases) {
    Install install;
    write_file(install.dir / "TOBELUND.SCR", "MZ");
    write_file(install.dir / "RESOURCE.MAP", c.map);
    write_file(install.dir / "RESOURCE.001", c.data);
    const auto run = install.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: " + c.err + "\n");
    const auto check = run_program(OT_TOOL_PATH, {"check", install.dir.path().string()});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, run.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(Player, ImplausibleFiles) {
  Install install;
  install.write_data();
  fs::remove(install.dir / "TOBELUND.SCR");
  fs::create_directory(install.dir / "Tobelund.Scr");
  auto run = install.run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "error: invalid screensaver data: TOBELUND.SCR is not a regular file of a plausible size\n");

  fs::remove(install.dir / "Tobelund.Scr");
  write_file(install.dir / "TOBELUND.SCR", "MZ");
  fs::resize_file(install.dir / "RESOURCE.MAP", 0x4000001);
  run = install.run();
  EXPECT_EQ(
      run.err,
      "error: invalid screensaver data: RESOURCE.MAP is not a regular file of a plausible size\n");
}

TEST(Player, DetailsAreSanitisedForDisplay) {
  Install install;
  // A data directory whose name carries a control character shows it escaped.
  const fs::path odd = install.dir / "tab\there";
  fs::create_directory(odd);
  const fs::path player = test::install_program(OT_PLAYER_PATH, odd);
  const auto run = run_program(player, {}, install.quiet());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: missing screensaver file: TOBELUND.SCR in " +
                         install.dir.path().string() + "/tab\\there or " +
                         install.user_folder().string() + "\n");
}

// A show of one scene that asks for sound 3 on its first step and then waits half a minute.
test::DataSet beep_data_set(const std::vector<std::uint8_t>& sound) {
  test::DataSet set = test::show_data_set();
  set.executable.catalog = {{{10, 0, 0, 0, 0, 20, 0, 16, 0, 0x1 | 0x4, 3, 1}}};
  set.executable.ads_names.push_back({3, "BEEP.ADS"});
  set.executable.sounds = {{"WAVESFX3", authoring::wave_sound(sound)}};
  set.resources.push_back({"BEEP.ADS", authoring::ads_resource(authoring::assemble_ads(R"(
        res 1 "BEEP.TTM"
        section 1
          play 1 1 0 1
          later_passes
          end
      )")
                                                                   .value())});
  set.resources.push_back({"BEEP.TTM", authoring::ttm_resource(authoring::assemble_ttm(R"(
        tag 1
        sound 3
        delay 2000
        end_page
        end_animation
        end_page
      )")
                                                                   .value())});
  return set;
}

// What SDL's disk driver wrote: float samples, two channels at 44,100 a second (the rate and
// layout our device takes when the driver names no default of its own).
std::vector<float> disk_samples(const fs::path& file) {
  const auto bytes = test::read_file(file);
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

TEST(Player, ScenesSoundThroughTheAudioDevice) {
  std::vector<std::uint8_t> sound(3000);
  for (std::size_t k = 0; k < sound.size(); ++k) {
    sound[k] = static_cast<std::uint8_t>(60 + (k * 7) % 140);
  }
  std::vector<float> recorded;
  for (const std::uint8_t b : sound) recorded.push_back((static_cast<float>(b) - 128.0f) / 128.0f);

  // Runs the player until its device has written `until` bytes, or, with `until` 0, until the
  // device has closed: some output, then none for a second.
  const auto play = [&](std::vector<std::string> args, std::uintmax_t until) {
    Install install;
    install.write_data(beep_data_set(sound));
    test::RunOptions options = install.quiet();
    options.env["SDL_AUDIODRIVER"] = "disk";
    options.env["SDL_DISKAUDIOFILE"] = (install.dir / "out.raw").string();
    const fs::path file = install.dir / "out.raw";
    test::RunningProgram player(install.player, args, options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::uintmax_t size = 0;
    auto same_since = std::chrono::steady_clock::now();
    bool closed = false;
    while (player.running() && std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      const std::uintmax_t now_size = fs::file_size(file, ec);
      if (!ec && until != 0 && now_size >= until) break;
      if (!ec && now_size != size) {
        size = now_size;
        same_since = std::chrono::steady_clock::now();
      }
      closed = size > 0 && std::chrono::steady_clock::now() - same_since > std::chrono::seconds(1);
      if (until == 0 && closed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(until != 0 || closed);
    EXPECT_TRUE(player.running());
    player.signal(SIGTERM);
    const auto run = player.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    return disk_samples(install.dir / "out.raw");
  };
  // The disk driver writes in real time: five seconds of sound hold the first step (2.055 s
  // after the window appeared) and the sound it plays, before the silence closes the device.
  constexpr std::uintmax_t kFiveSeconds = 44100 * 2 * sizeof(float) * 5;
  const auto first_sound = [](const std::vector<float>& out) {
    const auto it = std::ranges::find_if(out, [](float v) { return v != 0.0f; });
    return static_cast<std::size_t>(it - out.begin());
  };

  // Plain: four device samples to a recorded one, the recorded ones exact, both channels alike.
  std::vector<float> out = play({}, kFiveSeconds);
  ASSERT_GE(out.size(), 44100u * 2 * 5);
  std::size_t at = first_sound(out);
  ASSERT_EQ(at % 2, 0u);
  ASSERT_LT(at + 2 * 4 * recorded.size(), out.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    ASSERT_EQ(out[at + 8 * k], recorded[k]) << k;
    ASSERT_EQ(out[at + 8 * k + 1], recorded[k]) << k;
  }
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(at + 8 * recorded.size()),
                          out.end(), [](float v) { return v == 0.0f; }));

  // Soft: the sound resampled to the device's rate and filtered, sample for sample.
  out = play({"--soft-audio"}, kFiveSeconds);
  const std::vector<float> soft = audio::resample_soft(recorded, 44100);
  at = first_sound(out);
  ASSERT_LT(at + 2 * soft.size(), out.size());
  for (std::size_t n = 0; n < soft.size(); ++n) {
    ASSERT_EQ(out[at + 2 * n], std::clamp(soft[n], -1.0f, 1.0f)) << n;
    ASSERT_EQ(out[at + 2 * n + 1], out[at + 2 * n]) << n;
  }

  // Sounds off: the device plays silence only, and closes once it has played enough of it.
  out = play({"--sounds=0"}, 0);
  EXPECT_GE(out.size(), std::size_t{44100} * 2 * audio::kSleepAfterSeconds);
  EXPECT_EQ(first_sound(out), out.size());
}

}  // namespace
}  // namespace ot
