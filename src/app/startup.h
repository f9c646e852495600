// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: finding and reading the data files, opening the archive, the fatal error path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "std_expected.h"

#include "assets/archive.h"
#include "assets/data_error.h"
#include "assets/data_files.h"

namespace ot {

// Where the data files are looked for, in order: the program's directory, then the per-user data
// folder when there is one. Both programs search the same places.
std::vector<std::filesystem::path> candidate_directories();

// How a fatal start-up error is shown: chosen by the program front.
enum class FatalStyle { Console, MessageBox, Silent };

struct LoadedData {
  std::filesystem::path data_directory;
  ResourceArchive archive;
  std::vector<std::uint8_t> executable;  // TOBELUND.SCR; read and released by start-up
};

// Steps of load_data that can be run without ending the process.
struct LoadFailure {
  DataError error;
  bool from_data_files = false;
};
[[nodiscard]] std::expected<LoadedData, LoadFailure> try_load_data(
    std::span<const std::filesystem::path> candidates);

// Finds and reads the data files and opens the archive; on failure ends through fail_startup.
LoadedData load_data(FatalStyle style);

// Data files given as bytes (our demo data set): the archive opened as load_data opens it.
[[nodiscard]] Result<LoadedData> open_data(std::filesystem::path data_directory, DataFiles files);

// What our demo's introduction says when it plays because the user's files are missing: where
// they go (the per-user data folder, the home folder written as "~").
std::string missing_files_note();

// The text of the screensaver's error box; for missing data files, when there is a per-user data
// folder, creates it and adds the advice where to copy the files.
std::string error_box_text(const DataError& error, bool from_data_files);

[[noreturn]] void fail_startup(FatalStyle style, const DataError& error, bool from_data_files);
// For errors that are not data errors (the event loop's): shown by their own text, no hint.
[[noreturn]] void fail_startup(FatalStyle style, std::string_view display_text);

inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartupError = 1;
inline constexpr int kExitUsage = 2;  // a rejected argument

}  // namespace ot
