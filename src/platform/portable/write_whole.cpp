// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes through a temporary file, the same on every system (the web's too).
#include <filesystem>

#include "platform/platform.h"

namespace ot::platform {

namespace fs = std::filesystem;

std::error_code write_file_whole(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes, bool durable) {
  fs::path temp = path;
  temp += ".tmp";
  // A leftover temporary file is unlinked, not truncated: it may be a link to a file we must not
  // change, the target itself included. A directory of that name is left alone; opening it then
  // fails.
  std::error_code ec;
  const fs::file_status leftover = fs::symlink_status(temp, ec);
  const bool directory_in_the_way = !ec && fs::is_directory(leftover);
  if (!ec && !directory_in_the_way) {
    fs::remove(temp, ec);
    if (ec) return ec;
  }
  ec = write_file(temp, bytes, durable);
  if (ec && directory_in_the_way) return ec;
  if (!ec) ec = replace_file(temp, path);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
  }
  return ec;
}

}  // namespace ot::platform
