// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend's controls, for tests: no window system, surfaces in memory, a scripted
// monotonic clock that jumps straight to the loop's deadline, and scripted events. The script is
// process-wide and set up before the loop runs; the record is read back afterwards (or from a
// scripted action while it runs).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ot::platform::headless {

// Time on the scripted clock, from its origin: the moment the loop starts unless advanced.
using Millis = std::chrono::milliseconds;

// The script and the record emptied, the clock at its origin, one primary 1024 x 768 monitor.
void reset();
void set_monitors(std::vector<Monitor> monitors);
void set_local_date_time(LocalDateTime time);
void set_wall_clock_file_time(std::uint64_t file_time);
// The loop ends with an error once it would wait past this time (10 minutes unless set).
void set_time_limit(Millis limit);

// An event for the n-th window created (0: the first) when the clock reaches `at`.
void schedule(Millis at, const WindowEvent& event, std::size_t window = 0);
// The window system asks for all of the n-th window's picture at `at` (uncovered).
void schedule_expose(Millis at, std::size_t window = 0);
// A close request of the program at `at`, as a signal gives it.
void schedule_close_program(Millis at);
// Runs when the clock reaches `at`, among the pending events.
void schedule(Millis at, std::function<void()> action);

Millis now();

struct WindowRecord {
  WindowAttributes attributes;  // the icon pointer cleared
  bool has_icon = false;
  bool open = true;
  bool cursor_visible = true;
  int x = 0;  // outer position (there is no frame: the inner one too)
  int y = 0;
  Size size;                          // inner size
  Size screen_size;                   // of what is shown
  std::vector<std::uint32_t> screen;  // what has been presented, 0x00RRGGBB
};
const std::vector<WindowRecord>& windows();

struct PresentRecord {
  Millis at;
  std::size_t window = 0;
  std::vector<Rect> rects;  // empty: the whole buffer
};
const std::vector<PresentRecord>& presents();

// The times at which the loop ended a wait, in order.
const std::vector<Millis>& wake_ups();

// When loop_exiting ran; the text when the loop ended with an error; the error boxes shown.
std::optional<Millis> loop_end();
const std::string& loop_error();
const std::vector<std::string>& error_boxes();

}  // namespace ot::platform::headless
