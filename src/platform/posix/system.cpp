// SPDX-License-Identifier: GPL-3.0-or-later
// Files and the single instance on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/system_files.h"

namespace ot::platform {

namespace fs = std::filesystem;

fs::path executable_directory() {
  std::error_code ec;
  const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec || dir.empty()) return fs::path(".");
  return dir;
}

std::optional<fs::path> user_data_directory() {
  // The XDG base directory rules: an empty or relative XDG_DATA_HOME counts as unset.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && fs::path(data_home).is_absolute()) {
    return fs::path(data_home) / "open-tobelund";
  }
  const std::optional<fs::path> home = home_directory();
  if (!home) return std::nullopt;
  return *home / ".local" / "share" / "open-tobelund";
}

std::optional<fs::path> home_directory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !fs::path(home).is_absolute()) return std::nullopt;
  return fs::path(home);
}

std::FILE* open_for_writing(const fs::path& path) {
  return std::fopen(path.c_str(), "wb");
}

bool flush_to_disk(std::FILE* file) {
  return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return ec;
  // The rename itself made durable. A directory that cannot be synced (some file systems
  // refuse) changes nothing about the replacement: that error is not reported.
  const fs::path directory = to.has_parent_path() ? to.parent_path() : fs::path(".");
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    static_cast<void>(fsync(fd));
    close(fd);
  }
  return {};
}

namespace {

// A folder only this user can write: the runtime directory, else a private folder (0700) in the
// user's cache directory. Never a shared folder such as /tmp, where another user could put a
// link or hold the lock first.
std::optional<fs::path> private_lock_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && fs::path(runtime).is_absolute()) return fs::path(runtime);
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path base;
  if (cache != nullptr && fs::path(cache).is_absolute()) {
    base = cache;
  } else if (const std::optional<fs::path> home = home_directory()) {
    base = *home / ".cache";
  } else {
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(base, ec);
  const fs::path folder = base / "open-tobelund";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace

bool standard_error_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool claim_saver_instance() {
  // A lock on a file in a folder of the user's own, held by the open descriptor until the
  // process ends; the file is never reached through a link.
  const std::optional<fs::path> folder = private_lock_folder();
  if (!folder) return true;
  const fs::path path = *folder / ("open-tobelund-saver-" + std::to_string(getuid()) + ".lock");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // the descriptor stays open on purpose
  const bool held = errno == EWOULDBLOCK;
  close(fd);
  return !held;
}

}  // namespace ot::platform
