// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 text and paths to and from the system's wide strings.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ot::platform {

// Calls MultiByteToWideChar twice, the first time to get the length n and the second to fill the
// string. Passing the length explicitly means no terminating zero is counted and embedded nulls
// pass through.
inline std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Mirrors wide: one call measures the UTF-8 byte count and the second writes it. Empty input
// returns an empty string without calling the system.
inline std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace ot::platform
