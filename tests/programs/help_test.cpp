// SPDX-License-Identifier: GPL-3.0-or-later
// Every front answers --help and --version on standard output with status 0, and each command of
// the tool answers its own --help; none of them takes the word for a path or writes anything.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// The tool's commands, as its own help lists them ("  NAME ..." lines).
std::vector<std::string> tool_commands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help.substr(help.find("Commands:\n")));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("  ") && line[2] != ' ')
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

TEST(Help, EveryFrontAnswersHelpAndVersion) {
  test::TempDir work, data_home;
  test::RunOptions options;
  options.working_directory = work.path();
  options.env = {{"XDG_DATA_HOME", data_home.path().string()},
                 {"DISPLAY", std::nullopt},
                 {"SDL_VIDEODRIVER", std::nullopt}};
  struct Case {
    fs::path program;
    std::vector<std::string> args;
    std::string out_starts;
  };
  std::vector<Case> cases;
  for (const auto& [program, name] : {std::pair{fs::path(OT_PLAYER_PATH), "open-tobelund"},
                                      {fs::path(OT_SAVER_PATH), "open-tobelund-saver"},
                                      {fs::path(OT_TOOL_PATH), "open-tobelund-tool"}}) {
    for (const char* help : {"--help", "-h"}) cases.push_back({program, {help}, "Usage: "});
    for (const char* version : {"--version", "-V"}) {
      cases.push_back({program, {version}, std::string(name) + " " OT_VERSION "\n"});
    }
  }
  const test::ProgramRun help = test::run_program(OT_TOOL_PATH, {"--help"}, options);
  const std::vector<std::string> commands = tool_commands(help.out);
  ASSERT_GE(commands.size(), 12u) << help.out;
  for (const std::string& command : commands) {
    for (const char* word : {"--help", "-h"}) {
      cases.push_back({OT_TOOL_PATH, {command, word}, "Usage: open-tobelund-tool " + command});
      // Where a path is expected too.
      cases.push_back({OT_TOOL_PATH, {command, "x", word}, "Usage: open-tobelund-tool " + command});
    }
  }
  for (const Case& c : cases) {
    std::string shown = c.program.filename().string();
    for (const std::string& a : c.args) shown += " " + a;
    const test::ProgramRun run = test::run_program(c.program, c.args, options);
    EXPECT_EQ(run.status, 0) << shown;
    EXPECT_TRUE(run.out.starts_with(c.out_starts)) << shown << ": " << run.out;
    EXPECT_EQ(run.err, "") << shown;
    EXPECT_TRUE(fs::is_empty(work.path())) << shown << " wrote into the working directory";
    EXPECT_TRUE(fs::is_empty(data_home.path())) << shown << " wrote into the data home";
  }
}

// A word with a dash where the tool expects a path is a mistake, said as one: nothing is made.
TEST(Help, TheToolTakesNoOptionForAPath) {
  test::TempDir work;
  test::RunOptions options;
  options.working_directory = work.path();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"make-demo", "--out"},
           {"list", "-x"},
           {"unpack", "d", "--new"},
           {"render", "-d", "--at", "2026-06-01T10:00", "--ticks", "1"},
           {"render", "--demo", "--at", "2026-06-01T10:00", "--ticks", "0", "--out", "-o"}}) {
    const test::ProgramRun run = test::run_program(OT_TOOL_PATH, args, options);
    EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Usage: open-tobelund-tool"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work.path())) << args[0] << " " << args[1];
  }
  const test::ProgramRun run = test::run_program(OT_TOOL_PATH, {"make-demo", "--out"}, options);
  EXPECT_TRUE(run.err.starts_with("error: make-demo takes no option --out\n")) << run.err;
}

}  // namespace
}  // namespace ot
