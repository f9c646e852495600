// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stepping.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/messages.h"
#include "assets/data_files.h"

namespace ot {

EngineStepper::EngineStepper(Engine& engine, LocalTimeAt local_time, SoundSink sounds)
    : engine_(engine), local_time_(std::move(local_time)), sounds_(std::move(sounds)) {}

// Hands the stepper's counts to run_due_steps. Each 16 ms unit advances the engine's fine clock,
// then the step ticks with the local time read at now_ms, so steps run to catch up all see the
// same time. From fresh counts, now_ms 120 gives target 2: three clock advances (16, 32, 48 ≤ 55),
// a tick, three more (64, 80, 96 ≤ 110), a tick, and 2 is returned.
std::uint64_t EngineStepper::run_due(std::uint64_t now_ms) {
  return run_due_steps(
      counts_, now_ms, [this] { engine_.advance_clock(); },
      [this, now_ms] {
        engine_.tick(local_time_(now_ms));
        // Every step, none too: the sound player closes a device that has gone silent.
        if (sounds_) sounds_(engine_.sound_requests());
        // Cleared after the hand-off, with or without a sink, so a step never passes on an earlier
        // step's requests.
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

// The generator is made in its own statement, before engine_data moves the tables out of startup.
Engine build_engine(StartupData& startup, bool trace, EngineOutput output) {
  RandomGenerator rng = warmed_generator(startup.tables, startup.clock_reading);
  return Engine(engine_data(startup), startup.settings.progress,
                startup.settings.switches.scenery(), rng, startup.initial_picture, trace,
                std::move(output));
}

std::optional<Settings> settings_to_write(const StoryProgress& engine_state,
                                          const Settings& last_saved) {
  if (engine_state == last_saved.progress) return std::nullopt;
  // A copy of the last saved record, so its switches stay and only the progress changes.
  Settings record = last_saved;
  record.progress = engine_state;
  return record;
}

void write_back_settings(const StoryProgress& engine_state, Settings& last_saved,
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
