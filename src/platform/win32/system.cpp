// Files, the single instance and the program's arguments on Windows.
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/platform.h"
#include "platform/win32/windows_text.h"

namespace ot::platform {

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Virus scanners and indexers open fresh files for a moment: a refusal of that kind is waited
  // out for a while before it counts.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 40) {
      return std::error_code(static_cast<int>(error), std::system_category());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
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

void binary_standard_streams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace ot::platform
