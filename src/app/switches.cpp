// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/switches.h"

#include <algorithm>

namespace ot {

namespace {

// Linear search by member pointer; the member must be one listed in kSwitchRows.
std::size_t row_of(bool Switches::*member) {
  std::size_t row = 0;
  while (kSwitchRows[row].member != member) ++row;
  return row;
}

// The flags that only turn a switch on, then those that take a value, each in table order.
template <typename Visit>
void in_help_order(Visit visit) {
  // With the current table this yields --dedither, --soft-audio, then --background, --clouds,
  // --waves, --sounds.
  for (const bool takes_value : {false, true}) {
    for (const SwitchRow& row : kSwitchRows) {
      if (row.takes_value == takes_value) visit(row);
    }
  }
}

}  // namespace

std::optional<bool>& SettingsOverrides::operator[](bool Switches::*member) {
  return values[row_of(member)];
}

const std::optional<bool>& SettingsOverrides::operator[](bool Switches::*member) const {
  return values[row_of(member)];
}

Switches merge_overrides(const Switches& file, const SettingsOverrides& overrides) {
  Switches merged = file;
  for (std::size_t i = 0; i < kSwitchCount; ++i) {
    // The indexes of values match the row indexes, so row i's member is set only when override i
    // holds a value; an unset override keeps the file's value.
    if (overrides.values[i]) merged.*kSwitchRows[i].member = *overrides.values[i];
  }
  return merged;
}

std::optional<std::expected<SwitchArgument, std::string>> parse_switch_argument(
    std::string_view arg) {
  const std::size_t eq = arg.find('=');
  // Without '=', eq is npos and the whole argument is the name.
  const std::string_view name = arg.substr(0, eq);
  for (std::size_t i = 0; i < kSwitchCount; ++i) {
    const SwitchRow& row = kSwitchRows[i];
    // The '=' must be present exactly when the row takes a value: "--dedither=1" and a bare
    // "--clouds" both match no row and give nothing.
    if (name != row.flag || row.takes_value != (eq != std::string_view::npos)) continue;
    if (!row.takes_value) return SwitchArgument{i, true};
    const std::string_view value = arg.substr(eq + 1);
    // Only "0" or "1" is accepted; "--clouds=" yields the error "--clouds takes 0 or 1, not ".
    if (value != "0" && value != "1") {
      return std::unexpected(std::string(name) + " takes 0 or 1, not " + std::string(value));
    }
    return SwitchArgument{i, value == "1"};
  }
  return std::nullopt;
}

std::vector<std::string> switch_synopsis() {
  std::vector<std::string> words;
  in_help_order([&](const SwitchRow& row) {
    words.push_back("[" + std::string(row.flag) + (row.takes_value ? "=0|1]" : "]"));
  });
  return words;
}

std::string switch_help_lines() {
  constexpr std::size_t kFlagColumn = 16;
  std::string lines;
  in_help_order([&](const SwitchRow& row) {
    std::string flag = std::string(row.flag) + (row.takes_value ? "=N" : "");
    // Pads to a 16-character column with at least one space: "--background=N" (14 characters) gets
    // two.
    flag.resize(std::max(kFlagColumn, flag.size() + 1), ' ');
    lines.append("  ").append(flag).append(row.help).push_back('\n');
  });
  return lines;
}

}  // namespace ot
