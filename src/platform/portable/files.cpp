// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes, the same on every system but for opening and syncing.
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "platform/system_files.h"

namespace ot::platform {

namespace {

std::error_code errno_code(int error) {
  return std::error_code(error != 0 ? error : EIO, std::generic_category());
}

}  // namespace

std::error_code write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           bool durable) {
  std::FILE* file = open_for_writing(path);
  if (file == nullptr) return errno_code(errno);
  errno = 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (durable) ok = ok && flush_to_disk(file);
  int error = ok ? 0 : errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? std::error_code() : errno_code(error);
}

}  // namespace ot::platform
