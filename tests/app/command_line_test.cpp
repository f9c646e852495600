// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/show_moment.h"

namespace ot {
namespace {

// Passes only the arguments, so the closing paragraph is whatever parse_command_line gives by
// default; the test further down passes its own.
auto parse(std::vector<std::string_view> args) {
  return parse_command_line(args);
}

// The whole text expected for a rejected argument: the line naming the fault, a blank line, the
// usage text, then a final newline.
std::string rejected(std::string first_line) {
  return first_line + "\n\n" + usage_text() + "\n";
}

// Strips the --demo line, then the show on demand's synopsis words and option lines, and checks
// that what is left has an exact size and line count.
TEST(CommandLine, UsageTextHasItsFixedShape) {
  // The fixed seventeen lines, with one line for --demo after --sounds and the show on demand's
  // options after it.
  constexpr std::string_view kDemoLine =
      "  --demo          play our own demo show: no data files needed, TOBELUND.INI left alone\n";
  std::string usage = usage_text();
  const std::size_t demo = usage.find(kDemoLine);
  ASSERT_NE(demo, std::string::npos);
  // The --demo line must come straight after the --sounds line.
  EXPECT_TRUE(usage.substr(0, demo).ends_with("override Sounds of TOBELUND.INI for this run\n"));
  usage.erase(demo, kDemoLine.size());
  // And the show on demand: two words of the synopsis and their lines after --demo's.
  constexpr std::string_view kOnDemandWords = " [--at YYYY-MM-DDTHH:MM] [--scene N]";
  const std::size_t words = usage.find(kOnDemandWords);
  ASSERT_NE(words, std::string::npos);
  usage.erase(words, kOnDemandWords.size());
  const std::size_t at = usage.find("  --at YYYY-MM-DDTHH:MM\n");
  const std::size_t after = usage.find("  -V, --version");
  // The synopsis words sit earlier in the text, so removing them moves everything after them back
  // by their size. The --at line therefore starts where --demo's did, which means it comes
  // straight after it.
  ASSERT_EQ(at, demo - kOnDemandWords.size());
  ASSERT_NE(after, std::string::npos);
  // From --at up to -V there are exactly five lines.
  EXPECT_EQ(std::count(usage.begin() + static_cast<std::ptrdiff_t>(at),
                       usage.begin() + static_cast<std::ptrdiff_t>(after), '\n'),
            5);
  usage.erase(at, after - at);
  EXPECT_EQ(usage.size(), 1036u);
  // Sixteen newlines and no trailing newline (checked next) make the seventeen lines.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 16);
  EXPECT_NE(usage.back(), '\n');
  EXPECT_TRUE(usage.starts_with("Usage: open-tobelund [--fullscreen]"));
  EXPECT_NE(usage.find("\n                     [--waves=0|1] [--sounds=0|1]\n\nOptions:\n"),
            std::string::npos);
  EXPECT_TRUE(usage.ends_with("\n\n" + std::string(kClosingParagraph)));
}

TEST(CommandLine, ClosingParagraphNamesTheFolders) {
  const std::vector<std::filesystem::path> both{"/usr/bin", "/home/u/.local/share/ot"};
  const std::vector<std::filesystem::path> one{"/opt/ot"};
  // With two folders, both are named and screenshots go to the first that can be written; with one
  // folder, that folder is used for both.
  EXPECT_EQ(data_places_paragraph(both),
            "The original screensaver files (TOBELUND.SCR, RESOURCE.MAP, RESOURCE.001) and "
            "TOBELUND.INI are read\nfrom the directory of this executable, /usr/bin,\nor else "
            "from /home/u/.local/share/ot.\nEsc exits; F12 saves a screenshot into the first of "
            "these two that can be written.");
  EXPECT_EQ(data_places_paragraph(one),
            "The original screensaver files (TOBELUND.SCR, RESOURCE.MAP, RESOURCE.001) and "
            "TOBELUND.INI are read\nfrom the directory of this executable, /opt/ot.\nEsc exits; "
            "F12 saves a screenshot there.");
  // The paragraph given ends the help and the usage after a rejected argument alike.
  const std::vector<std::string_view> bogus{"--bogus"};
  // A closing paragraph that is passed in also ends the text for a rejected argument.
  EXPECT_TRUE(parse_command_line(bogus, "CLOSING").error().text.ends_with("\n\nCLOSING\n"));
}

TEST(CommandLine, TheShowOnDemand) {
  // --at and --scene take their value either as the next argument or after "=".
  const auto at = parse({"--at", "2026-12-24T10:00", "--scene=3"}).value();
  EXPECT_EQ(at.at_minutes, parse_at("2026-12-24T10:00"));
  EXPECT_EQ(at.scene, 3u);
  EXPECT_EQ(parse({"--at=2026-12-24T10:00", "--scene", "1"}).value().at_minutes, at.at_minutes);
  const struct {
    std::vector<std::string_view> args;
    std::string first_line;
  } bad[] = {
      {{"--at"}, "--at needs a value"},
      {{"--at", "2026-02-30T10:00"},
       "--at takes a local time as YYYY-MM-DDTHH:MM, not 2026-02-30T10:00"},
      {{"--at=tomorrow"}, "--at takes a local time as YYYY-MM-DDTHH:MM, not tomorrow"},
      {{"--scene", "0"}, "--scene takes a catalog entry number from 1, not 0"},
      {{"--scene=-1"}, "--scene takes a catalog entry number from 1, not -1"},
      {{"--scene"}, "--scene needs a value"},
  };
  // Each bad value stops the parse with status 2. Only the first line is compared; the rest is the
  // usage text.
  for (const auto& c : bad) {
    const auto stop = parse(c.args).error();
    EXPECT_EQ(stop.status, 2);
    EXPECT_EQ(stop.text.substr(0, stop.text.find('\n')), c.first_line);
  }
}

TEST(CommandLine, AcceptedArguments) {
  // No arguments give the default CommandLine. Switches are set through member pointers.
  EXPECT_EQ(parse({}).value(), CommandLine{});
  CommandLine all;
  all.fullscreen = all.cover_others = true;
  all.switches[&Switches::dedither] = all.switches[&Switches::soft_audio] = true;
  all.switches[&Switches::background] = false;
  all.switches[&Switches::clouds] = true;
  all.switches[&Switches::waves] = false;
  all.switches[&Switches::sounds] = true;
  CommandLine demo;
  demo.demo = true;
  // A repeated flag is accepted and changes nothing.
  EXPECT_EQ(parse({"--demo", "--demo"}).value(), demo);
  // For a repeated switch the last value wins: --clouds=0 then --clouds=1 leaves clouds on.
  EXPECT_EQ(parse({"--soft-audio", "--fullscreen", "--dedither", "--cover-others", "--fullscreen",
                   "--background=0", "--clouds=0", "--clouds=1", "--waves=0", "--sounds=1"})
                .value(),
            all);
}

// Arguments are handled in order, and the first one that stops the parse decides the outcome. "-h
// --bogus" gives help with status 0, but "--bogus --version" is rejected with status 2. Matching
// is exact and case-sensitive, and a flag given "=1" is unknown.
TEST(CommandLine, Stops) {
  const struct {
    std::vector<std::string_view> args;
    int status;
    std::string text;
  } cases[] = {
      {{"--help"}, 0, std::string(usage_text()) + "\n"},
      {{"-h", "--bogus"}, 0, std::string(usage_text()) + "\n"},
      {{"--version"}, 0, "open-tobelund " OT_VERSION "\n"},
      {{"-V"}, 0, "open-tobelund " OT_VERSION "\n"},
      {{"--version", "--bogus"}, 0, "open-tobelund " OT_VERSION "\n"},
      {{"--bogus", "--version"}, 2, rejected("unknown argument --bogus")},
      {{"--colour"}, 2, rejected("unknown argument --colour")},
      {{"--FULLSCREEN"}, 2, rejected("unknown argument --FULLSCREEN")},
      {{"-v"}, 2, rejected("unknown argument -v")},
      {{"--fullscreen=1"}, 2, rejected("unknown argument --fullscreen=1")},
      {{"=1"}, 2, rejected("unknown argument =1")},
      {{"--Sounds=1"}, 2, rejected("unknown argument --Sounds=1")},
      {{""}, 2, rejected("unknown argument ")},
      {{"--sounds=yes"}, 2, rejected("--sounds takes 0 or 1, not yes")},
      {{"--waves="}, 2, rejected("--waves takes 0 or 1, not ")},
      {{"--background=1=0"}, 2, rejected("--background takes 0 or 1, not 1=0")},
      {{"--background=01"}, 2, rejected("--background takes 0 or 1, not 01")},
      {{"--clouds=1", "--clouds=2", "--help"}, 2, rejected("--clouds takes 0 or 1, not 2")},
  };
  for (const auto& c : cases) {
    auto result = parse(c.args);
    // Every case must stop the parse; none of them yields a CommandLine.
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().status, c.status) << c.text;
    EXPECT_EQ(result.error().text, c.text);
  }
}

}  // namespace
}  // namespace ot
