// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh directory under the system's temporary directory, removed with everything in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ot::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_file(const std::filesystem::path& path, std::string_view text);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Sets (or with nullopt removes) an environment variable of this process.
void set_env(const char* name, const std::optional<std::string>& value);

// Sets an environment variable for its lifetime, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// For its lifetime, the per-user data folder of this process rests on `base`: APPDATA and
// XDG_DATA_HOME both name it, so the folder is `base`/OpenTobelund on Windows and
// `base`/open-tobelund elsewhere. With nullopt there is none: those variables and HOME are unset.
class UserDataBase {
 public:
  explicit UserDataBase(const std::optional<std::string>& base);
  ~UserDataBase();
  UserDataBase(const UserDataBase&) = delete;
  UserDataBase& operator=(const UserDataBase&) = delete;

 private:
  static constexpr const char* kNames[] = {"APPDATA", "XDG_DATA_HOME", "HOME"};
  std::optional<std::string> saved_[3];
};

}  // namespace ot::test
