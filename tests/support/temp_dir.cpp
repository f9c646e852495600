// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace ot::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
#ifdef _WIN32
  // A fresh name from the process, the clock and a counter; created, never reused.
  static unsigned counter = 0;
  // The stamp is taken once. The counter makes each retry, and each directory from the same
  // process, a new name.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    path_ =
        fs::temp_directory_path() / ("open-tobelund-test-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(stamp) + "-" + std::to_string(++counter));
    std::error_code ec;
    // false with no error means the name exists, so the loop tries the next one. Any other error
    // throws.
    if (fs::create_directory(path_, ec)) break;
    if (ec) throw std::runtime_error("cannot create a temporary directory");
  }
#else
  // mkdtemp replaces the XXXXXX in place with a unique name and creates the directory with mode
  // 0700.
  std::string pattern = (fs::temp_directory_path() / "open-tobelund-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added first, so that remove_all can enter and empty a directory whose
  // permissions a test narrowed. Errors are ignored, since a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // trunc replaces any old contents. A failed open or write shows in the stream state checked
  // below.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, std::string_view text) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ot::test

namespace ot::test {

void set_env(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // Through the C runtime, which keeps its own copies (narrow and wide) of the environment.
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    // The 1 overwrites any existing value.
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
#endif
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // saved_ stays nullopt when the variable was unset, so the destructor removes it again.
  if (const char* old = std::getenv(name)) saved_ = old;
  set_env(name, value);
}

ScopedEnv::~ScopedEnv() {
  set_env(name_, saved_);
}

UserDataBase::UserDataBase(const std::optional<std::string>& base) {
  // All three are saved before anything changes, including HOME, which only the nullopt case
  // touches. The destructor puts back all three.
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (const char* old = std::getenv(kNames[i])) saved_[i] = old;
  }
  set_env("APPDATA", base);
  set_env("XDG_DATA_HOME", base);
  if (!base) set_env("HOME", std::nullopt);
}

UserDataBase::~UserDataBase() {
  for (std::size_t i = 0; i < std::size(kNames); ++i) set_env(kNames[i], saved_[i]);
}

}  // namespace ot::test
