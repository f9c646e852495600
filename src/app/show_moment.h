// SPDX-License-Identifier: GPL-3.0-or-later
// A chosen moment of the show (--at): the local time as minutes since 1970-01-01 00:00, the
// calendar of those minutes, and the wall-clock reading a run from that moment starts with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/local_time.h"

namespace ot {

// "YYYY-MM-DDTHH:MM" (a real date, hours 00 to 23) as minutes since 1970-01-01 00:00.
std::optional<std::int64_t> parse_at(std::string_view text);

// The proleptic Gregorian calendar's date and time of those minutes.
LocalTime civil_from_minutes(std::int64_t minutes);

// Seconds since 1970 as a Windows file time (100 ns units since 1601), clamped to what fits.
std::uint64_t file_time_of(std::int64_t unix_seconds);

}  // namespace ot
