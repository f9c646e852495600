// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping the engine on its 55 ms grid with the 16 ms fine clock in between, and writing the
// stored state back to the settings file when it changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "app/settings.h"
#include "app/startup_resources.h"
#include "engine/engine.h"
#include "engine/local_time.h"

namespace ot {

inline constexpr std::uint64_t kStepMilliseconds = 55;
inline constexpr std::uint64_t kFineMilliseconds = 16;
inline constexpr std::uint64_t kCatchUpLimit = 20;
inline constexpr std::uint64_t kStartDelayMilliseconds = 2000;  // after the window appears

// A tick is one 55 ms step of the engine; the fine count counts the 16 ms units of its clock.
struct StepCounts {
  std::uint64_t tick_count = 0;
  std::uint64_t fine_count = 0;
};

// Milliseconds since the start instant -> the steps due. For each due step, `advance_clock` is
// called once per 16 ms unit that has passed, then `tick` once. Returns the number of steps run.
// 1992: after a stall of more than 20 steps exactly one step runs and the lost time is dropped.
template <class AdvanceClock, class Tick>
std::uint64_t run_due_steps(StepCounts& counts, std::uint64_t elapsed_ms,
                            AdvanceClock&& advance_clock, Tick&& tick) {
  const std::uint64_t target = elapsed_ms / kStepMilliseconds;
  if (target > counts.tick_count + kCatchUpLimit) {
    counts.tick_count = target - 1;
    counts.fine_count = counts.tick_count * kStepMilliseconds / kFineMilliseconds;
  }
  const std::uint64_t first = counts.tick_count;
  while (counts.tick_count < target) {
    ++counts.tick_count;
    while ((counts.fine_count + 1) * kFineMilliseconds <= counts.tick_count * kStepMilliseconds) {
      ++counts.fine_count;
      advance_clock();
    }
    tick();
  }
  return counts.tick_count - first;
}

// When the next step is due, in milliseconds since the start instant.
constexpr std::uint64_t next_step_due(const StepCounts& counts) {
  return (counts.tick_count + 1) * kStepMilliseconds;
}

// The engine driven on the step grid, for the player's loop and the tool's headless runs alike.
class EngineStepper {
 public:
  // Reads the local date and time for a step due at `now_ms` since the start instant.
  using LocalTimeAt = std::function<LocalTime(std::uint64_t now_ms)>;
  // Takes each step's sound requests.
  using SoundSink = std::function<void(std::span<const std::int32_t>)>;

  EngineStepper(Engine& engine, LocalTimeAt local_time, SoundSink sounds);

  // Runs the steps due at `now_ms`; returns how many ran.
  std::uint64_t run_due(std::uint64_t now_ms);
  std::uint64_t next_due_ms() const { return next_step_due(counts_); }
  const StepCounts& counts() const { return counts_; }

 private:
  Engine& engine_;
  LocalTimeAt local_time_;
  SoundSink sounds_;
  StepCounts counts_;
};

// True when OPEN_TOBELUND_DEBUG exists, whatever its value.
bool debug_switch();

// Warnings through print_warning, trace lines to standard error as they stand; `on_warning`
// (when given) is told of each warning too.
EngineOutput console_engine_output(std::function<void()> on_warning = {});

// The engine of a run: the tables' generator warmed up from the start-up clock reading, the
// merged settings, the layers showing the initial picture. The archive, tables and sheets move
// out of `startup`.
Engine build_engine(StartupData& startup, bool trace, EngineOutput output);

// The record to write when the engine's progress differs from the last saved one: that progress
// with the last saved record's switches; nullopt otherwise.
std::optional<Settings> settings_to_write(const StoryProgress& engine_state,
                                          const Settings& last_saved);

// Writes the record when it is due; a failed write prints "warning: cannot save settings: {}".
// Either way the record becomes the last saved one, so a failure is retried only after the
// next change.
void write_back_settings(const StoryProgress& engine_state, Settings& last_saved,
                         const std::filesystem::path& settings_file);

}  // namespace ot
