// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/show_moment.h"

#include <cstdint>

namespace ot {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end. For example, 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe
  // 135080, and 4·146097 + 135080 − 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  // Floor division for negative years keeps yoe within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

LocalTime civil_from_minutes(std::int64_t minutes) {
  // C++ division truncates toward zero, so a negative remainder is moved up by one day. For −1
  // minute, days is 0 and rest is −1, which becomes rest 1439 and days −1, that is 1969-12-31
  // 23:59.
  std::int64_t days = minutes / 1440;
  std::int64_t rest = minutes % 1440;
  if (rest < 0) {
    rest += 1440;
    --days;
  }
  // This is the inverse of days_from_civil. It shifts to the March-based count, splits it into
  // 400-year eras of 146097 days, then recovers the year of era, the day of year, the month and
  // the day.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
          static_cast<int>(rest / 60), static_cast<int>(rest % 60)};
}

// "YYYY-MM-DDTHH:MM" as minutes since 1970-01-01 00:00.
std::optional<std::int64_t> parse_at(std::string_view text) {
  // Any other length or separator is refused before a digit is read. A sign or space inside a
  // field is refused by field below.
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
    return std::nullopt;
  const auto field = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    unsigned v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
    return v;
  };
  const auto y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2),
             mi = field(14, 2);
  if (!y || !mo || !d || !h || !mi || *mo < 1 || *mo > 12 || *d < 1 || *h > 23 || *mi > 59)
    return std::nullopt;
  const std::int64_t days = days_from_civil(*y, *mo, *d);
  // A day past the month's end would roll over: refuse it.
  const LocalTime back = civil_from_minutes(days * 1440);
  // For example, 2023-02-29 counts to the day after 02-28, which reads back as 03-01. The month
  // differs, so the text is refused.
  if (back.month != static_cast<int>(*mo) || back.day != static_cast<int>(*d)) return std::nullopt;
  return days * 1440 + *h * 60 + *mi;
}

namespace {

constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

}  // namespace

std::uint64_t file_time_of(std::int64_t unix_seconds) {
  // Moments before 1601 have no file time and give 0.
  if (unix_seconds < -kSecondsFrom1601To1970) return 0;
  // This is the largest seconds value whose shifted product still fits in int64, and later moments
  // are clamped to it. For example, 0 (1970-01-01 00:00:00) gives 11644473600 × 10^7 =
  // 116444736000000000.
  const std::int64_t limit = INT64_MAX / kFileTimeUnitsPerSecond - kSecondsFrom1601To1970;
  if (unix_seconds > limit) unix_seconds = limit;
  return static_cast<std::uint64_t>((unix_seconds + kSecondsFrom1601To1970) *
                                    kFileTimeUnitsPerSecond);
}

}  // namespace ot
