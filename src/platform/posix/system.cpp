// Files and the single instance on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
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

bool claim_saver_instance() {
  // A lock on a file in the user's runtime directory, held by the open descriptor until the
  // process ends.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
  const std::string path = dir + "/open-tobelund-saver-" + std::to_string(getuid()) + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // the descriptor stays open on purpose
  const bool held = errno == EWOULDBLOCK;
  close(fd);
  return !held;
}

}  // namespace ot::platform
