// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record: the story's progress the engine keeps and the switches it draws by.
#pragma once

#include <cstdint>

namespace ot {

struct Settings {
  // The engine's stored state.
  std::int32_t calendar_day_count = 0;  // NumDays
  std::int32_t story_day = 0;           // Introduction
  std::int32_t story_day_mark = 0;      // not stored; 0 after reading
  std::int32_t stored_year = 0;         // CurrentYear
  std::int32_t stored_month = 0;        // CurrentMonth
  std::int32_t stored_day = 0;          // CurrentDay
  std::int32_t start_time = 900;        // StartTime, hhmm
  // Switches.
  bool background = true;
  bool clouds = true;
  bool waves = true;
  bool sounds = true;
  bool dedither = false;
  bool soft_audio = false;

  bool operator==(const Settings&) const = default;
};

// True when the seven stored-state values are equal (the switches are not compared).
constexpr bool same_stored_state(const Settings& a, const Settings& b) {
  return a.calendar_day_count == b.calendar_day_count && a.story_day == b.story_day &&
         a.story_day_mark == b.story_day_mark && a.stored_year == b.stored_year &&
         a.stored_month == b.stored_month && a.stored_day == b.stored_day &&
         a.start_time == b.start_time;
}

}  // namespace ot
