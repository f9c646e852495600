// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace ot {

namespace fs = std::filesystem;

namespace {

// Returns the current errno as a generic-category code, using EIO when errno is zero, so a failed
// open or read never yields an empty (success) error_code.
std::error_code errno_code() {
  return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FileReadError> read_whole_file(const fs::path& path,
                                                                        std::size_t max_size) {
  std::error_code ec;
  // fs::status follows symbolic links, so a link to a regular file passes. A missing path or a
  // denied lookup returns the system code with implausible left false.
  const fs::file_status status = fs::status(path, ec);
  if (ec) return std::unexpected(FileReadError{false, ec});
  // Directories, pipes and devices are refused as implausible with an empty code.
  if (!fs::is_regular_file(status)) return std::unexpected(FileReadError{true, {}});
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::unexpected(FileReadError{false, ec});
  if (size > max_size) return std::unexpected(FileReadError{true, {}});

  // Cleared so that a value left over from an earlier call is not reported for this open.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::unexpected(FileReadError{false, errno_code()});
  // Read to the end, not just `size` bytes: the file may change under us. One byte past the cap
  // is enough to know it has grown too large.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (bytes.size() > max_size) break;
      // The buffer doubles but stops at max_size + 1. Example: a 10-byte file with max_size 100
      // starts with 11 bytes; if the file grew, the buffer goes to 22, 44, 88 and then 101, and
      // the loop stops once those 101 bytes are full.
      bytes.resize(std::min(bytes.size() * 2, max_size + 1));
    }
    errno = 0;
    file.read(reinterpret_cast<char*>(bytes.data() + total),
              static_cast<std::streamsize>(bytes.size() - total));
    const auto n = static_cast<std::size_t>(file.gcount());
    total += n;
    if (file.bad()) return std::unexpected(FileReadError{false, errno_code()});
    // A short read sets eof, so a file that did not grow ends here after one read.
    if (n == 0 || file.eof()) break;
  }
  // Only a file that grew past the cap can fill the extra byte.
  if (total > max_size) return std::unexpected(FileReadError{true, {}});
  bytes.resize(total);
  return bytes;
}

}  // namespace ot
