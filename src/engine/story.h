// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine keeps of the story across runs, and the scenery switches it draws by.
#pragma once

#include <cstdint>

namespace ot {

// The story's progress as the settings file stores it.
struct StoryProgress {
  std::int32_t calendar_day_count = 0;  // NumDays
  std::int32_t story_day = 0;           // Introduction
  std::int32_t story_day_mark = 0;      // not stored; 0 after reading
  std::int32_t stored_year = 0;         // CurrentYear
  std::int32_t stored_month = 0;        // CurrentMonth
  std::int32_t stored_day = 0;          // CurrentDay
  std::int32_t start_time = 900;        // StartTime, hhmm

  bool operator==(const StoryProgress&) const = default;
};

// The parts of the backdrop the user can switch off.
struct Scenery {
  bool background = true;  // the island
  bool clouds = true;
  bool waves = true;  // and the sea life

  bool operator==(const Scenery&) const = default;
};

}  // namespace ot
