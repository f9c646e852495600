// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the screensaver's data directory among the candidates the program names, and reading
// its three files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/data_error.h"

namespace ot {

inline constexpr std::string_view kExecutableFile = "TOBELUND.SCR";
inline constexpr std::string_view kMapFile = "RESOURCE.MAP";
inline constexpr std::string_view kArchiveFile = "RESOURCE.001";
inline constexpr std::size_t kMaxDataFileSize = 0x4000000;  // 64 MiB, inclusive
inline constexpr std::size_t kMinArchiveSize = 0x400;  // below this: the installer's placeholder

struct DataFiles {
  std::vector<std::uint8_t> executable;  // TOBELUND.SCR
  std::vector<std::uint8_t> map;         // RESOURCE.MAP
  std::vector<std::uint8_t> archive;     // RESOURCE.001
};

struct LoadedFiles {
  std::filesystem::path data_directory;
  DataFiles files;
};

// A path as text for messages: invalid sequences become U+FFFD.
std::string display_path(const std::filesystem::path& path);

[[nodiscard]] Result<std::filesystem::path> find_data_directory(
    std::span<const std::filesystem::path> candidates);

// Reads `name` from `directory`, matching the directory entry without regard to ASCII case.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_data_file(
    const std::filesystem::path& directory, std::string_view name);

[[nodiscard]] Result<LoadedFiles> load_data_files(
    std::span<const std::filesystem::path> candidates);

}  // namespace ot
