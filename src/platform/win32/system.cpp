// SPDX-License-Identifier: GPL-3.0-or-later
// Files, the single instance and the program's arguments on Windows.
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"
#include "platform/system_files.h"
#include "platform/win32/windows_text.h"

namespace ot::platform {

namespace fs = std::filesystem;

fs::path executable_directory() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  fs::path dir;
  if (n > 0 && n < buffer.size()) dir = fs::path(buffer.substr(0, n)).parent_path();
  if (dir.empty()) return fs::path(".");
  return dir;
}

std::optional<fs::path> user_data_directory() {
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  if (appdata == nullptr) return std::nullopt;
  return fs::path(appdata) / "OpenTobelund";
}

std::optional<fs::path> home_directory() {
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  if (profile == nullptr || !fs::path(profile).is_absolute()) return std::nullopt;
  return fs::path(profile);
}

std::FILE* open_for_writing(const fs::path& path) {
  return _wfopen(path.c_str(), L"wb");
}

bool flush_to_disk(std::FILE* file) {
  return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Virus scanners and indexers open fresh files for a moment: a refusal of that kind is waited
  // out, for one step of the show (55 ms) at most, so that the steps never stall. A read-only
  // file or a directory in the way refuses for good: that fails at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(55);
  for (;;) {
    // Asked first, not left to the move: Windows refuses to replace a read-only file, Wine does
    // not, and the user's read-only flag means the same on both.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    const bool for_good = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
    if (for_good) return std::error_code(ERROR_ACCESS_DENIED, std::system_category());
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        std::chrono::steady_clock::now() >= deadline) {
      return std::error_code(static_cast<int>(error), std::system_category());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool claim_saver_instance() {
  // Kept open until the process ends.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\OpenTobelundSaver");
  return mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
}

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide_args == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(wide_args[i]));
  LocalFree(wide_args);
  return args;
}

bool standard_error_is_terminal() {
  return _isatty(_fileno(stderr)) != 0;
}

void binary_standard_streams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace ot::platform
