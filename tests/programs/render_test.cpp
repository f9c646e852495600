// SPDX-License-Identifier: GPL-3.0-or-later
// Black-box runs of open-tobelund-tool render: the engine headless on a test data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/data_set.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using test::run_program;
using test::TempDir;

// Reads the whole file in binary mode, so PNG bytes and INI text can be compared byte for byte
// between runs.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names are sorted lexically rather than numerically: "frame-1200000.png" sorts before
// "frame-400000.png". This also makes comparisons independent of the order the directory is
// iterated in.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh data folder, filled with the show data set in SetUp, and an empty output
// folder. Removing a file from the data folder therefore affects only the test that does it.
class Render : public ::testing::Test {
 protected:
  void SetUp() override { test::write_data_set(data.path(), test::show_data_set()); }

  // Every run of the tool goes through with_data, so the arguments always begin with "render" and
  // the data folder.
  test::ProgramRun render(std::vector<std::string> args, const test::RunOptions& options = {}) {
    return run_program(OT_TOOL_PATH, with_data(std::move(args)), options);
  }
  std::vector<std::string> with_data(std::vector<std::string> args) const {
    args.insert(args.begin(), {"render", data.path().string()});
    return args;
  }

  TempDir data;
  TempDir out;
};

// The seven numbers of the summary line, when the text is exactly that line. (Parsed by hand:
// std::regex trips GCC 12's uninitialised-use warning under the sanitizers.)
std::optional<std::array<long, 7>> summary(const std::string& text) {
  // sscanf lets "%ld" skip leading whitespace, and the trailing "\n" in the format matches any
  // amount of whitespace, including none. The line is therefore printed again and compared, so
  // only the exact form counts.
  static const char* const kLine =
      "ticks %ld, plans %ld, entries %ld, sounds %ld, warnings %ld, day %ld/%ld\n";
  std::array<long, 7> n{};
  if (std::sscanf(text.c_str(), kLine, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]) != 7) {
    return std::nullopt;
  }
  // A padded number such as "ticks 007" parses as 7 but prints back as "ticks 7", so it is
  // rejected. The same happens to text that follows the line. A text longer than the 256-byte
  // buffer cannot match either, because snprintf truncates the reprint.
  std::array<char, 256> again{};
  std::snprintf(again.data(), again.size(), kLine, n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
  if (text != again.data()) return std::nullopt;
  return n;
}

TEST_F(Render, TwoDaysAcrossMidnightAreTheSameEveryTime) {
  // A little over a day from 23:50 on December 30: across two midnights and a new year. The two
  // runs go side by side; the limit only guards against a hang (a run takes some 15 s idle).
  const std::vector<std::string> args = {"--at",    "2026-12-30T23:50", "--seconds", "87600",
                                         "--clock", "1798674600",       "--every",   "400000"};
  // Both runs take identical arguments and differ only in their output folders, so any difference
  // in stdout or frames comes from the engine itself.
  std::vector<std::string> first_args = args, second_args = args;
  TempDir again;
  first_args.insert(first_args.end(), {"--out", out.path().string()});
  second_args.insert(second_args.end(), {"--out", again.path().string()});
  // Both programs are started before either is finished, so they run at the same time.
  test::RunningProgram first_run(OT_TOOL_PATH, with_data(first_args));
  test::RunningProgram second_run(OT_TOOL_PATH, with_data(second_args));
  const test::ProgramRun first = first_run.finish(std::chrono::minutes(10));
  const test::ProgramRun second = second_run.finish(std::chrono::minutes(10));
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, "");

  const auto m = summary(first.out);
  ASSERT_TRUE(m.has_value()) << first.out;
  EXPECT_EQ((*m)[0], 1592727);  // 87,600,000 ms / 55
  EXPECT_GT((*m)[1], 20) << "plans";
  EXPECT_GT((*m)[2], 100) << "entries";
  EXPECT_EQ((*m)[4], 0);
  // Two date changes on a fresh story: the calendar-day count reaches at most 3.
  EXPECT_LE((*m)[6], 3);

  // The run is 1,592,727 ticks, and --every is 400000, so frames fall on ticks 400000, 800000 and
  // 1200000. The next one, 1600000, lies past the end. The names are listed in sorted order.
  const std::vector<std::string> names = names_in(out.path());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-1200000.png", "frame-400000.png",
                                             "frame-800000.png"}));
  EXPECT_EQ(names, names_in(again.path()));
  for (const std::string& name : names) {
    EXPECT_EQ(file_text(out.path() / name), file_text(again.path() / name)) << name;
  }
  // After sorting, front() is frame-1200000.png.
  const auto picture = test::decode_png(test::read_file(out.path() / names.front()));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 640u);
  EXPECT_EQ(picture->height, 480u);
}

TEST_F(Render, FramesAreWrittenEveryKTicksOrAfterTheLast) {
  ASSERT_EQ(render({"--at", "2026-06-01T12:00", "--ticks", "25", "--every", "10", "--out",
                    out.path().string()})
                .status,
            0);
  // With 25 ticks and a frame every 10, frames come at ticks 10 and 20. Tick 25 is not a multiple,
  // so it writes none.
  EXPECT_EQ(names_in(out.path()),
            (std::vector<std::string>{"frame-000010.png", "frame-000020.png"}));

  TempDir last;
  const test::ProgramRun run =
      render({"--at", "2026-06-01T12:00", "--seconds", "1.1", "--out", last.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(names_in(last.path()), std::vector<std::string>{"frame-000020.png"});
  const auto m = summary(run.out);
  ASSERT_TRUE(m.has_value()) << run.out;
  EXPECT_EQ((*m)[0], 20);
}

TEST_F(Render, TraceLinesWithAnEmptyDebugVariable) {
  test::RunOptions options;
  options.env["OPEN_TOBELUND_DEBUG"] = "";
  const test::ProgramRun run = render({"--at", "2026-06-01T09:00", "--ticks", "400"}, options);
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(run.err.starts_with("session: phase 0, day 1/1, island cfg 0x")) << run.err;
  EXPECT_NE(run.err.find(": finished plan entry 0 ("), std::string::npos) << run.err;

  // Given as nullopt instead of an empty string, the variable no longer turns tracing on, and
  // stderr stays empty.
  options.env["OPEN_TOBELUND_DEBUG"] = std::nullopt;
  EXPECT_EQ(render({"--at", "2026-06-01T09:00", "--ticks", "400"}, options).err, "");
}

TEST_F(Render, SettingsAreReadButNeverWritten) {
  // The INI is kept in the output folder, separate from the data set.
  const fs::path ini = out.path() / "TOBELUND.INI";
  const std::string text =
      "[ScreenSaver.Driftrevel]\nNumDays=4\nIntroduction=4\nCurrentYear=2026\nCurrentMonth="
      "6\nCurrentDay=1\n"
      "StartTime=900\n";
  test::write_file(ini, text);
  const test::ProgramRun run =
      render({"--at", "2026-06-01T09:00", "--ticks", "10", "--ini", ini.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto m = summary(run.out);
  ASSERT_TRUE(m.has_value()) << run.out;
  EXPECT_EQ((*m)[6], 4);  // the same date: the calendar-day count stays
  // The file must be byte-for-byte what was written, so the run may read it but may not rewrite
  // it.
  EXPECT_EQ(file_text(ini), text);

  // An unusable file gives the defaults and stays as it is.
  const std::string broken = "[ScreenSaver.Driftrevel]\nNumDays=many\n";
  test::write_file(ini, broken);
  EXPECT_EQ(render({"--at", "2026-06-01T09:00", "--ticks", "10", "--ini", ini.string()}).status, 0);
  EXPECT_EQ(file_text(ini), broken);
  // A rewrite through a temporary file would leave or rename this file; its absence shows no such
  // attempt was made.
  EXPECT_FALSE(fs::exists(out.path() / "TOBELUND.INI.tmp"));
}

TEST_F(Render, OneSceneAgainAndAgain) {
  test::RunOptions options;
  options.env["OPEN_TOBELUND_DEBUG"] = "1";
  const test::ProgramRun run =
      render({"--at", "2026-06-01T09:00", "--seconds", "600", "--scene", "2"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  // Every plan is entry 2 alone, and it plays through each time.
  std::vector<std::string> finished;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("session: ")) {
      EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 2) << line;  // one plan item
    }
    if (const auto at = line.find(": finished plan entry "); at != std::string::npos) {
      // Only the part from the marker onward is kept, so the start of each line may differ between
      // plays. The entry and what follows must be the same each time.
      finished.push_back(line.substr(at));
    }
  }
  // Ten minutes on one scene must finish it at least three times; the first three finishes are
  // then compared.
  ASSERT_GE(finished.size(), 3u) << run.err;
  for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(finished[i], finished[0]);

  const test::ProgramRun outside =
      render({"--at", "2026-06-01T09:00", "--ticks", "5", "--scene", "99"});
  // A number that parses but is outside the catalog is status 1, an error after loading. The cases
  // "0" and "x" below, by contrast, are usage errors with status 2.
  EXPECT_EQ(outside.status, 1);
  EXPECT_TRUE(outside.err.starts_with("error: --scene takes a catalog entry from 1 to "))
      << outside.err;
  EXPECT_TRUE(outside.err.ends_with(", not 99\n")) << outside.err;
}

TEST_F(Render, BadArgumentsAndMissingData) {
  const std::vector<std::vector<std::string>> bad = {
      {"--ticks", "5"},
      {"--at", "2026-06-01T09:00"},
      {"--at", "2026-06-01T09:00", "--ticks", "5", "--seconds", "1"},
      {"--at", "2026-02-30T09:00", "--ticks", "5"},
      {"--at", "2026-06-01 09:00", "--ticks", "5"},
      {"--at", "2026-06-01T24:00", "--ticks", "5"},
      {"--at", "2026-06-01T09:00", "--ticks", "-5"},
      {"--at", "2026-06-01T09:00", "--seconds", "1.2345"},
      {"--at", "2026-06-01T09:00", "--ticks", "5", "--every", "0"},
      {"--at", "2026-06-01T09:00", "--ticks", "5", "--clock"},
      {"--at", "2026-06-01T09:00", "--ticks", "5", "--fast"},
      {"--at", "2026-06-01T09:00", "--ticks", "5", "--scene", "0"},
      {"--at", "2026-06-01T09:00", "--ticks", "5", "--scene", "x"},
  };
  for (const auto& args : bad) {
    const test::ProgramRun run = render(args);
    // args.back() is the label shown when a case fails; several cases end in "5", so it does not
    // always pick out a single case.
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_TRUE(run.err.starts_with("Usage: open-tobelund-tool")) << args.back();
  }
  // This removal runs after the loop, so each bad-argument case still sees the full data set. The
  // missing file then gives status 1 rather than usage status 2.
  fs::remove(data.path() / "RESOURCE.001");
  const test::ProgramRun run = render({"--at", "2026-06-01T09:00", "--ticks", "5"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("error: missing screensaver file: ")) << run.err;
}

}  // namespace
}  // namespace ot
