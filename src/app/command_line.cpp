// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <charconv>
#include <vector>

#include "app/show_moment.h"
#include "assets/data_files.h"

namespace ot {

namespace {

constexpr std::string_view kProgram = "open-tobelund";
constexpr std::string_view kDemoLine =
    "  --demo          play our own demo show: no data files needed, TOBELUND.INI left alone\n";
constexpr std::string_view kOnDemandLines =
    "  --at YYYY-MM-DDTHH:MM\n"
    "                  play the show as if the local clock read that moment, and on from there;\n"
    "                  TOBELUND.INI is left as it is\n"
    "  --scene N       play entry N of the scene catalog (1 = the first, as open-tobelund-tool\n"
    "                  scenes lists them) again and again; TOBELUND.INI is left as it is\n";

constexpr std::string_view kUsageTail =
    "  -V, --version   print the version and exit\n"
    "  -h, --help      print this help and exit\n"
    "\n";

}  // namespace

std::string setting_option_lines() {
  // The switch lines come first, and the --demo line is always last.
  return switch_help_lines().append(kDemoLine);
}

std::string usage_synopsis(std::string_view program, std::span<const std::string> words) {
  constexpr std::size_t kWidth = 120;
  std::string text = "Usage: " + std::string(program);
  // The indent is one column wider than "Usage: program", so continued words line up under the
  // first word after the program. For "open-tobelund" that is 21 columns.
  const std::string indent(text.size() + 1, ' ');
  std::size_t line_start = 0;
  for (const std::string& word : words) {
    // text.size() - line_start is the length of the current line, indent included. A word that
    // would push it, with its space, past 120 columns starts a new line. line_start is then set to
    // the offset just past that new line feed.
    if (text.size() - line_start + 1 + word.size() > kWidth) {
      line_start = text.size() + 1;
      text.append("\n").append(indent).append(word);
    } else {
      text.append(" ").append(word);
    }
  }
  return text;
}

std::string usage_text(std::string_view closing) {
  // The synopsis order is the window options, then the switches, then the on-demand options.
  std::vector<std::string> words{"[--fullscreen]", "[--cover-others]"};
  for (std::string& word : switch_synopsis()) words.push_back(std::move(word));
  words.emplace_back("[--at YYYY-MM-DDTHH:MM]");
  words.emplace_back("[--scene N]");
  return usage_synopsis(kProgram, words)
      .append(
          "\n\nOptions:\n"
          "  --fullscreen    start fullscreen instead of in a window\n"
          "  --cover-others  with --fullscreen: show on the primary monitor and black out the "
          "others\n")
      .append(setting_option_lines())
      .append(kOnDemandLines)
      .append(kUsageTail)
      .append(closing);
}

std::string data_places_paragraph(std::span<const std::filesystem::path> places) {
  std::string text =
      "The original screensaver files (TOBELUND.SCR, RESOURCE.MAP, RESOURCE.001) and TOBELUND.INI "
      "are read\nfrom the directory of this executable, " +
      (places.empty() ? std::string(".") : display_path(places[0]));
  // With fewer than two places, only the first folder is named. It is "." when `places` is empty.
  if (places.size() < 2) return text + ".\nEsc exits; F12 saves a screenshot there.";
  return text + ",\nor else from " + display_path(places[1]) +
         ".\nEsc exits; F12 saves a screenshot into the first of these two that can be written.";
}

std::expected<CommandLine, CommandLineStop> parse_command_line(
    std::span<const std::string_view> args, std::string_view closing) {
  // A rejection is status 2: the message, a blank line, the whole usage, and a line feed.
  const auto rejected = [&](std::string message) {
    message.append("\n\n").append(usage_text(closing)).push_back('\n');
    return std::unexpected(CommandLineStop{2, std::move(message)});
  };
  CommandLine line;
  // Arguments are taken in order, and the first stop wins. "--help -x" prints the help, while "-x
  // --help" is rejected.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-V" || arg == "--version")
      return std::unexpected(CommandLineStop{0, std::string(kVersionLine)});
    if (arg == "-h" || arg == "--help") {
      return std::unexpected(CommandLineStop{0, usage_text(closing) + "\n"});
    }
    if (arg == "--fullscreen") {
      line.fullscreen = true;
    } else if (arg == "--cover-others") {
      line.cover_others = true;
    } else if (arg == "--demo") {
      line.demo = true;
    } else if (arg == "--at" || arg.starts_with("--at=") || arg == "--scene" ||
               arg.starts_with("--scene=")) {
      // The value after "=" or as the next argument.
      const bool at = arg.starts_with("--at");
      const std::string_view name = at ? "--at" : "--scene";
      std::string_view value;
      // Any argument longer than the bare name is the "--at=" or "--scene=" form, so the value is
      // everything after the "=". "--scene=" gives an empty value, which the number check rejects.
      if (arg.size() > name.size()) {
        value = arg.substr(name.size() + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value whatever it looks like. In "--at --fullscreen",
        // parse_at is handed "--fullscreen".
        value = args[++i];
      } else {
        return rejected(std::string(name) + " needs a value");
      }
      if (at) {
        line.at_minutes = parse_at(value);
        if (!line.at_minutes) {
          return rejected("--at takes a local time as YYYY-MM-DDTHH:MM, not " + std::string(value));
        }
      } else {
        std::uint32_t n = 0;
        // The whole value must be digits that fit in 32 bits and are not zero. "12x" stops at x,
        // "0" is rejected, and "4294967296" fails with a range error.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || end != value.data() + value.size() || value.empty() || n == 0) {
          return rejected("--scene takes a catalog entry number from 1, not " + std::string(value));
        }
        line.scene = n;
      }
    } else if (const auto setting = parse_switch_argument(arg)) {
      if (!*setting) return rejected((*setting).error());
      // A switch given twice keeps its last value, as --at and --scene do.
      line.switches.values[(*setting)->row] = (*setting)->value;
    } else {
      return rejected("unknown argument " + std::string(arg));
    }
  }
  return line;
}

}  // namespace ot
