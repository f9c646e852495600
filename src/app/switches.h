// SPDX-License-Identifier: GPL-3.0-or-later
// The user's switches, each written once: the settings file, the command lines, the help, the
// settings dialog and the web page all read the table below. A new switch is one member and
// one row.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "std_expected.h"

#include "engine/story.h"

namespace ot {

struct Switches {
  bool background = true;
  bool clouds = true;
  bool waves = true;
  bool sounds = true;
  bool dedither = false;
  bool soft_audio = false;

  bool operator==(const Switches&) const = default;

  Scenery scenery() const { return {background, clouds, waves}; }
};

struct SwitchRow {
  bool Switches::*member;
  std::string_view key;    // in TOBELUND.INI, matched without regard to ASCII case
  std::string_view label;  // in the settings dialog and on the web page
  std::string_view flag;   // on the command line
  // "--flag=0|1" sets the switch either way for one run; without a value the flag only turns
  // it on.
  bool takes_value;
  std::string_view help;  // the help's line after the flag, also the page's note
};

// In the settings file's order.
inline constexpr SwitchRow kSwitchRows[] = {
    {&Switches::background, "Background", "Background", "--background", true,
     "override Background of TOBELUND.INI for this run (0 = off, 1 = on)"},
    {&Switches::clouds, "Clouds", "Clouds", "--clouds", true,
     "override Clouds of TOBELUND.INI for this run"},
    {&Switches::waves, "Waves", "Waves", "--waves", true,
     "override Waves of TOBELUND.INI for this run"},
    {&Switches::sounds, "Sounds", "Sounds", "--sounds", true,
     "override Sounds of TOBELUND.INI for this run"},
    {&Switches::dedither, "Dedither", "Dedither", "--dedither", false,
     "blend the 1992 checkerboard dithering into solid colors"},
    {&Switches::soft_audio, "SoftAudio", "Soft audio", "--soft-audio", false,
     "improve the sounds: resample to the device rate, hide the 8-bit hiss, fade cuts"},
};
inline constexpr std::size_t kSwitchCount = std::size(kSwitchRows);

// What a command line sets for one run: nothing leaves the file's switch as it is.
struct SettingsOverrides {
  std::optional<bool> values[kSwitchCount];

  bool operator==(const SettingsOverrides&) const = default;
  std::optional<bool>& operator[](bool Switches::*member);
  const std::optional<bool>& operator[](bool Switches::*member) const;
};

Switches merge_overrides(const Switches& file, const SettingsOverrides& overrides);

// An argument that names a switch ("--clouds=0", "--dedither"), given with its two leading
// dashes. Nothing: not a switch. An error: a switch given a wrong value, said in one line.
struct SwitchArgument {
  std::size_t row;
  bool value;
};
std::optional<std::expected<SwitchArgument, std::string>> parse_switch_argument(
    std::string_view arg);

// The synopsis of the switches, a word each: "[--dedither]" ... "[--background=0|1]" ..., the
// flags that only turn a switch on first.
std::vector<std::string> switch_synopsis();

// The help's lines for the switches, in the synopsis's order, each ending in a line feed.
std::string switch_help_lines();

}  // namespace ot
