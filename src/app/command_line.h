// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the console player.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include "std_expected.h"

#include "app/switches.h"

namespace ot {

struct CommandLine {
  bool fullscreen = false;
  bool cover_others = false;
  bool demo = false;  // our own demo data set instead of the user's files
  SettingsOverrides switches;
  std::optional<std::int64_t> at_minutes;  // --at: the show as if the local clock read this
  std::optional<std::uint32_t> scene;      // --scene: this catalog entry (from 1) alone

  bool operator==(const CommandLine&) const = default;
};

// The program ends without playing: status 0 with `text` for standard output (help, version),
// or status 2 with `text` for standard error (a rejected argument). `text` ends in a line feed.
struct CommandLineStop {
  int status = 0;
  std::string text;
};

// The help's closing paragraph as Windows shows it. Elsewhere the folders are named
// (data_places_paragraph).
inline constexpr std::string_view kClosingParagraph =
    "The original screensaver files (TOBELUND.SCR, RESOURCE.MAP, RESOURCE.001) and TOBELUND.INI "
    "are read\n"
    "from the directory of this executable. Esc exits; F12 saves a screenshot there.";

// The help's lines of the options that the screensaver takes too (the switches and --demo).
std::string setting_option_lines();

// "Usage: " and `words` after `program`, wrapped before 120 columns onto lines that start below
// the first word after `program`. No line feed at the end.
std::string usage_synopsis(std::string_view program, std::span<const std::string> words);

// The help: the options, then `closing`; no line feed at the end.
std::string usage_text(std::string_view closing = kClosingParagraph);

// The closing paragraph naming the folders the data is read from and the screenshots go to:
// `places` as candidate_directories gives them, the program's own first.
std::string data_places_paragraph(std::span<const std::filesystem::path> places);

inline constexpr std::string_view kVersionLine = "open-tobelund " OT_VERSION "\n";

// Arguments after the program name. Matching is exact and case-sensitive. `closing` ends the
// help and the usage that follows a rejected argument.
[[nodiscard]] std::expected<CommandLine, CommandLineStop> parse_command_line(
    std::span<const std::string_view> args, std::string_view closing = kClosingParagraph);

}  // namespace ot
