// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file TOBELUND.INI: switches and the story's progress across runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include "std_expected.h"

#include "app/startup.h"
#include "app/switches.h"
#include "engine/story.h"

namespace ot {

// What TOBELUND.INI holds.
struct Settings {
  StoryProgress progress;
  Switches switches;

  bool operator==(const Settings&) const = default;
};

// "TOBELUND.INI" in the data directory (the program's own directory when no candidate holds the
// data files), searched once per run and remembered: the first call decides.
const std::filesystem::path& settings_path();

// Never fails: an unusable file gives the defaults and is rewritten with them (a failed rewrite
// prints "warning: cannot write {}: {}").
Settings read_settings(const std::filesystem::path& path);

// The record the file holds, or nullopt when it is missing or unusable; never writes.
std::optional<Settings> read_settings_file(const std::filesystem::path& path);

// The whole file through "TOBELUND.INI.tmp" and a replacing rename.
[[nodiscard]] std::expected<void, std::error_code> write_settings(
    const Settings& settings, const std::filesystem::path& path);

// The file's text for `settings`.
std::string settings_text(const Settings& settings);

}  // namespace ot
