// SPDX-License-Identifier: GPL-3.0-or-later
// The error value of every data reader.
#pragma once

#include <string>
#include <string_view>
#include "std_expected.h"

namespace ot {

enum class DataErrorKind { Io, Missing, Invalid };

struct DataError {
  DataErrorKind kind = DataErrorKind::Invalid;
  std::string detail;  // Io: the operating system's description; else the stored detail

  static DataError io(std::string description) {
    return {DataErrorKind::Io, std::move(description)};
  }
  static DataError missing(std::string detail) {
    return {DataErrorKind::Missing, std::move(detail)};
  }
  static DataError invalid(std::string detail) {
    return {DataErrorKind::Invalid, std::move(detail)};
  }

  // "I/O error: {}", "missing screensaver file: {}" or "invalid screensaver data: {}".
  std::string display_text() const;

  bool operator==(const DataError&) const = default;
};

template <class T>
using Result = std::expected<T, DataError>;

inline std::unexpected<DataError> invalid(std::string detail) {
  return std::unexpected(DataError::invalid(std::move(detail)));
}
inline std::unexpected<DataError> missing(std::string detail) {
  return std::unexpected(DataError::missing(std::move(detail)));
}

inline constexpr std::string_view kTruncatedData = "truncated data";

// Error passing in functions that return a Result (or any std::expected with the same error):
//   OT_TRY(auto chunks, read_chunks(bytes));   declares `chunks` as the value, or returns the error
//   OT_CHECK(reader.skip(4));                   returns the error, if any
#define OT_TRY(declaration, ...) OT_TRY_IMPL(OT_TRY_NAME(__LINE__), declaration, __VA_ARGS__)
#define OT_CHECK(...)                                        \
  do {                                                       \
    if (auto ot_checked = (__VA_ARGS__); !ot_checked)        \
      return std::unexpected(std::move(ot_checked).error()); \
  } while (false)
#define OT_TRY_NAME(line) OT_TRY_JOIN(ot_tried_, line)
#define OT_TRY_JOIN(a, b) a##b
#define OT_TRY_IMPL(temporary, declaration, ...)                        \
  auto temporary = (__VA_ARGS__);                                       \
  if (!temporary) return std::unexpected(std::move(temporary).error()); \
  declaration = std::move(*temporary)

// Control characters escaped (\t, \n, \r, \u{h}); at most 256 characters, then "...".
std::string sanitize_detail(std::string_view detail);

}  // namespace ot
