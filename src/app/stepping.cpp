// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stepping.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/messages.h"
#include "assets/data_files.h"

namespace ot {

EngineStepper::EngineStepper(Engine& engine, LocalClock local_time, SoundSink sounds)
    : engine_(engine), local_time_(std::move(local_time)), sounds_(std::move(sounds)) {}

std::uint64_t EngineStepper::run_due(std::uint64_t now_ms) {
  return run_due_steps(
      clock_, now_ms, [this] { engine_.advance_clock(); },
      [this, now_ms] {
        engine_.tick(local_time_(now_ms));
        if (sounds_ && !engine_.sound_requests().empty()) sounds_(engine_.sound_requests());
        engine_.clear_sound_requests();
      });
}

bool debug_switch() {
  return std::getenv("OPEN_TOBELUND_DEBUG") != nullptr;
}

EngineOutput console_engine_output(std::function<void()> on_warning) {
  return {[on_warning = std::move(on_warning)](std::string_view text) {
            print_warning(text);
            if (on_warning) on_warning();
          },
          [](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
          }};
}

Engine build_engine(StartupData& startup, bool trace, EngineOutput output) {
  RandomGenerator rng = warmed_generator(startup.tables, startup.clock_reading);
  return Engine(engine_data(startup), startup.settings, rng, startup.initial_picture, trace,
                std::move(output));
}

std::optional<Settings> settings_to_write(const Settings& engine_state,
                                          const Settings& last_saved) {
  if (same_stored_state(engine_state, last_saved)) return std::nullopt;
  Settings record = last_saved;
  record.calendar_day_count = engine_state.calendar_day_count;
  record.story_day = engine_state.story_day;
  record.story_day_mark = engine_state.story_day_mark;
  record.stored_year = engine_state.stored_year;
  record.stored_month = engine_state.stored_month;
  record.stored_day = engine_state.stored_day;
  record.start_time = engine_state.start_time;
  return record;
}

void write_back_settings(const Settings& engine_state, Settings& last_saved,
                         const std::filesystem::path& settings_file) {
  const std::optional<Settings> record = settings_to_write(engine_state, last_saved);
  if (!record) return;
  if (auto written = write_settings(*record, settings_file); !written) {
    print_warning("cannot save settings to " + display_path(settings_file) + ": " +
                  written.error().message());
  }
  last_saved = *record;
}

}  // namespace ot
