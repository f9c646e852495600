// SPDX-License-Identifier: GPL-3.0-or-later
// Black-box runs on our demo data set: make-demo, the player on it, and headless days of the show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "assets/exe.h"
#include "authoring/demo/demo.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using test::run_program;
using test::TempDir;

const fs::path kTool = OT_TOOL_PATH;

void make_demo_in(const fs::path& dir) {
  const test::ProgramRun run = run_program(kTool, {"make-demo", dir.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.err, "");
  // It says what it wrote, and where.
  ASSERT_TRUE(
      run.out.starts_with("wrote our own demo data set into " + dir.string() + ": TOBELUND.SCR ("))
      << run.out;
  ASSERT_NE(run.out.find("RESOURCE.001 ("), std::string::npos);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Catalog entries are told apart by (ADS number, section); idle entries have 0xFF.
using EntryKey = std::pair<int, int>;

// The entries of every plan that the trace shows was played to its end (a later plan follows),
// and of every scene entry that finished.
std::set<EntryKey> played_entries(const std::string& trace,
                                  const std::vector<authoring::AdsNameRecord>& names) {
  std::map<std::string, int> number_of;
  for (const auto& n : names) number_of[n.name] = n.number;
  std::set<EntryKey> played, planned;
  for (const std::string& line : lines_of(trace)) {
    if (line.starts_with("session: ")) {
      played.insert(planned.begin(), planned.end());
      planned.clear();
      std::istringstream items(line.substr(line.find(" -> ") + 4));
      for (std::string item; items >> item;) {
        const std::size_t colon = item.rfind(':');
        const std::string name = item.substr(0, colon);
        const int section = std::stoi(item.substr(colon + 1));
        planned.insert({name == "idle" ? 0xFF : number_of.at(name), section});
      }
    } else if (const std::size_t open = line.find(": finished plan entry ");
               open != std::string::npos) {
      const std::string inner = line.substr(line.find('(') + 1);
      played.insert({std::stoi(inner), std::stoi(inner.substr(inner.find(':') + 1))});
    }
  }
  return played;
}

TEST(DemoProgram, MakeDemoTwiceGivesTheSameFilesAndThePlayerStartsOnThem) {
  TempDir a, b;
  make_demo_in(a.path());
  make_demo_in(b / "new" / "folder");  // created when missing
  for (const char* name : {"TOBELUND.SCR", "RESOURCE.MAP", "RESOURCE.001"}) {
    EXPECT_EQ(test::read_file(a / name), test::read_file(b.path() / "new" / "folder" / name))
        << name;
  }
  const fs::path player = test::install_program(OT_PLAYER_PATH, a.path());
  test::RunOptions options;
  options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  options.terminate_after = std::chrono::milliseconds(3000);  // a few steps in
  const test::ProgramRun run = run_program(player, {}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
}

// The demo the players carry: --demo plays the same show as the files of make-demo, and where it
// stands in for missing files its introduction names the folder they go to, the home folder as ~.
TEST(DemoProgram, TheFallbackIntroductionNamesTheDataFolder) {
  TempDir made, out;
  make_demo_in(made.path());
  const auto intro = [&](std::vector<std::string> source, const std::string& data_home,
                         const std::string& name) {
    std::vector<std::string> args{"render"};
    args.insert(args.end(), source.begin(), source.end());
    args.insert(args.end(),
                {"--at", "2026-06-01T10:00", "--ticks", "0", "--out", (out / name).string()});
    test::RunOptions options;
    options.env = {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", data_home}};
    const test::ProgramRun run = run_program(kTool, args, options);
    EXPECT_EQ(run.status, 0) << run.err;
    return test::read_file(out / name / "frame-000000.png");
  };
  const auto files = intro({made.path().string()}, "", "files");
  const auto demo = intro({"--demo"}, "", "demo");
  const auto home = intro({"--demo-fallback"}, "", "home");
  const auto home_again = intro({"--demo-fallback"}, "/home/ann/.local/share", "home-again");
  const auto elsewhere = intro({"--demo-fallback"}, "/srv/shared/data", "elsewhere");
  EXPECT_EQ(demo, files);
  EXPECT_EQ(home, home_again);  // the default XDG_DATA_HOME is written the same way
  EXPECT_NE(home, demo);
  EXPECT_NE(home, elsewhere);

  // The note is in the lower part only, in the pale lettering over its shadow.
  const auto a = test::decode_png(demo), b = test::decode_png(elsewhere);
  ASSERT_TRUE(a && b);
  int first_changed_row = 480;
  for (std::size_t i = 0; i < a->rgba.size(); ++i) {
    if (a->rgba[i] != b->rgba[i]) {
      first_changed_row = std::min(first_changed_row, static_cast<int>(i / 4 / 640));
    }
  }
  EXPECT_GE(first_changed_row, 360);
  EXPECT_LT(first_changed_row, 480);
}

// A TOBELUND.SCR cut inside its sounds still plays, and says which sounds it lacks.
TEST(DemoProgram, ACutShortExecutableNamesTheSoundsItLacks) {
  TempDir dir;
  make_demo_in(dir.path());
  std::vector<std::uint8_t> executable = test::read_file(dir / "TOBELUND.SCR");
  const auto layout = read_ne_layout(executable);
  ASSERT_TRUE(layout) << layout.error().display_text();
  // Cut inside the sound that lies last; it and whatever ends after the cut are left out.
  std::size_t last = 0;
  for (const auto& [number, index] : layout->sounds) {
    last = std::max(last, layout->resources[index].data.offset);
  }
  const std::size_t cut = last + 8;
  ASSERT_LT(cut, executable.size());
  std::vector<std::uint32_t> lost;
  for (const auto& [number, index] : layout->sounds) {
    const FileSpan& span = layout->resources[index].data;
    if (span.offset + span.size > cut) lost.push_back(number);
  }
  ASSERT_FALSE(lost.empty());
  executable.resize(cut);
  test::write_file(dir / "TOBELUND.SCR", executable);

  const test::ProgramRun run = run_program(
      kTool, {"render", dir.path().string(), "--at", "2026-06-01T10:00", "--ticks", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string numbers;
  for (const std::uint32_t n : lost) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
  EXPECT_EQ(run.err, "warning: TOBELUND.SCR is cut short: " +
                         std::string(lost.size() == 1 ? "sound " : "sounds ") + numbers +
                         (lost.size() == 1 ? " lies past its end and is left out\n"
                                           : " lie past its end and are left out\n"));
}

struct DemoRender : ::testing::Test {
  void SetUp() override { make_demo_in(data.path()); }
  test::ProgramRun render(std::vector<std::string> args, bool trace = true) {
    args.insert(args.begin(), {"render", data.path().string()});
    test::RunOptions options;
    if (trace) {
      options.env["OPEN_TOBELUND_DEBUG"] = "";
    } else {
      options.env["OPEN_TOBELUND_DEBUG"] = std::nullopt;
    }
    // A simulated day takes about half a minute on an idle machine.
    options.limit = std::chrono::minutes(10);
    return run_program(kTool, args, options);
  }
  TempDir data;
  const authoring::demo::DemoData demo = authoring::demo::demo_data();
};

std::string warnings_in(const std::string& err) {
  std::string found;
  for (const std::string& line : lines_of(err)) {
    if (!line.starts_with("session: ") && !line.starts_with("tick ")) found += line + "\n";
  }
  return found;
}

TEST_F(DemoRender, ADayPlaysEveryEverydayEntryWithoutAWarning) {
  // A fresh story from 06:00: a whole day across midnight, through every phase window.
  const test::ProgramRun run = render({"--at", "2026-07-14T06:00", "--seconds", "86400"});
  ASSERT_EQ(run.status, 0) << warnings_in(run.err);
  EXPECT_EQ(warnings_in(run.err), "");
  EXPECT_NE(run.out.find(", warnings 0, "), std::string::npos) << run.out;
  const std::set<EntryKey> played = played_entries(run.err, demo.executable.ads_names);
  for (const authoring::CatalogRecord& e : demo.executable.catalog) {
    if (e.story_day != 0) continue;
    EXPECT_TRUE(played.contains({e.ads_number, e.section}))
        << "never played: ads " << int{e.ads_number} << " section " << int{e.section};
  }
}

TEST_F(DemoRender, EveryStoryDayPlaysItsScene) {
  // A story scene is only picked on its own day: start on each day in turn (same date, so the
  // day stays) and give the special pick some hours to come up.
  std::map<int, std::vector<EntryKey>> by_day;
  for (const authoring::CatalogRecord& e : demo.executable.catalog) {
    if (e.story_day != 0) by_day[e.story_day].push_back({e.ads_number, e.section});
  }
  ASSERT_FALSE(by_day.empty());
  const fs::path ini = data / "story.ini";
  for (const auto& [day, entries] : by_day) {
    SCOPED_TRACE(testing::Message() << "story day " << day);
    test::write_file(ini, "[ScreenSaver.Driftrevel]\nNumDays=" + std::to_string(day) +
                              "\nIntroduction=" + std::to_string(day) +
                              "\nCurrentYear=2026\nCurrentMonth=7\nCurrentDay=14\nStartTime=900\n");
    const test::ProgramRun run =
        render({"--at", "2026-07-14T09:00", "--seconds", "3600", "--ini", ini.string()});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(warnings_in(run.err), "");
    const std::set<EntryKey> played = played_entries(run.err, demo.executable.ads_names);
    for (const EntryKey& key : entries) {
      EXPECT_TRUE(played.contains(key)) << "ads " << key.first << " section " << key.second;
    }
  }
}

// 64-bit FNV-1a of a frame's pixels as decoded, so that only the picture counts.
std::string pixel_hash(const fs::path& png) {
  const auto picture = test::decode_png(test::read_file(png));
  if (!picture) return "undecodable";
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::uint8_t byte : picture->rgba) {
    h = (h ^ byte) * 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

TEST_F(DemoRender, GoldenFrames) {
  // Christmas Eve morning: the decoration is out. Regenerate the hashes on purpose with
  //   OT_UPDATE_GOLDEN=1 build/dev/tests/programs_tests --gtest_filter=DemoRender.GoldenFrames
  const std::vector<std::string> args = {
      "--at", "2026-12-24T10:00", "--clock", "1798106400", "--seconds", "1200", "--every", "3000"};
  TempDir out;
  std::vector<std::string> with_out = args;
  with_out.insert(with_out.end(), {"--out", out.path().string()});
  const test::ProgramRun run = render(with_out, false);
  ASSERT_EQ(run.status, 0) << run.err;

  std::string actual = "# open-tobelund-tool render DEMO";
  for (const std::string& a : args) actual += " " + a;
  actual += "\n# " + run.out;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) actual += name + " " + pixel_hash(out.path() / name) + "\n";

  const fs::path golden = fs::path(OT_SOURCE_DIR) / "tests" / "programs" / "demo_golden.txt";
  if (std::getenv("OT_UPDATE_GOLDEN") != nullptr) {
    test::write_file(golden, actual);
    GTEST_SKIP() << "rewrote " << golden;
  }
  const auto expected = test::read_file(golden);
  if (std::string(expected.begin(), expected.end()) != actual) {
    const fs::path beside = fs::current_path() / "demo_golden.actual.txt";
    test::write_file(beside, actual);
    ADD_FAILURE() << "the frames differ from " << golden << "; the new hashes are in " << beside
                  << "\n"
                  << actual;
  }
}

TEST_F(DemoRender, DamagedCopiesFailClearlyOrPlay) {
  // Bytes flipped at random in RESOURCE.001: start-up refuses the copy with an error line, or
  // the show plays with warnings; it never crashes.
  const auto original = test::read_file(data / "RESOURCE.001");
  std::uint32_t state = 424242;
  const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  int refused = 0, played = 0;
  for (int copy = 0; copy < 24; ++copy) {
    auto damaged = original;
    const int flips = 1 + copy % 12;
    for (int k = 0; k < flips; ++k)
      damaged[next() % damaged.size()] ^= static_cast<std::uint8_t>(1 + next() % 255);
    test::write_file(data / "RESOURCE.001", damaged);
    const test::ProgramRun run = render({"--at", "2026-07-14T09:00", "--seconds", "300"}, false);
    SCOPED_TRACE(testing::Message() << "copy " << copy);
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.err;
    for (const std::string& line : lines_of(run.err)) {
      EXPECT_TRUE(line.starts_with("warning: ") || line.starts_with("error: ")) << line;
    }
    if (run.status == 1) {
      ++refused;
      EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
      EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
    } else {
      ++played;
    }
  }
  // Both outcomes come up with these seeds, so both paths were walked.
  EXPECT_GT(refused, 0);
  EXPECT_GT(played, 0);
}

}  // namespace
}  // namespace ot
