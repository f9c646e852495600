// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file of bounded size through the standard library alone, so that the data-file
// reader and the settings file share one portable way of opening a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>
#include "std_expected.h"

namespace ot {

struct FileReadError {
  // Not a regular file, or larger than allowed (also when it grew while being read).
  bool implausible = false;
  std::error_code code;  // the system's error otherwise
};

// The file's bytes, at most `max_size` of them. Links are followed.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError> read_whole_file(
    const std::filesystem::path& path, std::size_t max_size);

}  // namespace ot
