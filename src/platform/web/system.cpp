// SPDX-License-Identifier: GPL-3.0-or-later
// Files and processes on the page. The file system is emscripten's, in memory: the page puts the
// chosen data files in it. The program's own directory stands for the browser's downloads: what
// the program writes there (the screenshots) is handed to the browser as a download, and a file
// that replaces another (the settings file) is told to the page, which keeps it in local storage.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

// The browser's side, in platform_web.js.
extern "C" {
void web_offer_download(const char* path);
void web_file_replaced(const char* path);
}

namespace ot::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownloads = "/downloads";

std::error_code errno_code(int error) {
  return std::error_code(error != 0 ? error : EIO, std::generic_category());
}

}  // namespace

fs::path executable_directory() {
  std::error_code ec;
  fs::create_directories(kDownloads, ec);
  return fs::path(kDownloads);
}

std::optional<fs::path> user_data_directory() {
  return std::nullopt;
}

std::optional<fs::path> home_directory() {
  return std::nullopt;
}

std::error_code write_file(const fs::path& path, std::span<const std::uint8_t> bytes, bool) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return errno_code(errno);
  errno = 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = ok ? 0 : errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? std::error_code() : errno_code(error);
}

// A download (a screenshot) is offered once it is whole; another file replaced is told to the
// page (the settings file it keeps).
std::error_code replace_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return ec;
  if (to.parent_path() == fs::path(kDownloads)) {
    web_offer_download(to.c_str());
  } else {
    web_file_replaced(to.c_str());
  }
  return ec;
}

// The page has no terminal.
bool standard_error_is_terminal() {
  return false;
}

bool claim_saver_instance() {
  return true;
}

}  // namespace ot::platform
