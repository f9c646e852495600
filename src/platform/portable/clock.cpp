// SPDX-License-Identifier: GPL-3.0-or-later
// Clocks and the local time through the standard library and the C runtime, and the time left
// to the loop's deadline on that clock for the backends that really wait.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/loop_driver.h"
#include "platform/platform.h"

namespace ot::platform {

MonotonicTime monotonic_now() {
  return std::chrono::steady_clock::now();
}

std::uint64_t wall_clock_file_time() {
  constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
  const auto since_unix = std::chrono::system_clock::now().time_since_epoch();
  const auto units =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
          since_unix);
  return kUnixEpochAsFileTime + static_cast<std::uint64_t>(units.count());
}

LocalDateTime local_date_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  const bool ok = localtime_s(&local, &now) == 0;
#else
  const bool ok = localtime_r(&now, &local) != nullptr;
#endif
  if (!ok) return {1970, 1, 1, 0, 0};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::int64_t milliseconds_left(const std::optional<MonotonicTime>& deadline) {
  if (!deadline) return -1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - monotonic_now()).count();
  return std::clamp<std::int64_t>(ms, 0, 1 << 30);
}

}  // namespace ot::platform
