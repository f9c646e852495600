// SPDX-License-Identifier: GPL-3.0-or-later
// The start of a headless show, shared by render and record: the data chosen, the settings
// merged, the engine built and warmed up from a chosen moment, and the option values they share.
#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include "std_expected.h"

#include "app/stepping.h"
#include "app/switches.h"
#include "audio/sound.h"
#include "engine/engine.h"

namespace ot::tool {

template <class T>
std::optional<T> number(std::string_view text) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// Seconds as a decimal number with up to three places -> milliseconds.
std::optional<std::uint64_t> parse_seconds(std::string_view text);

// Which data plays: the files in a folder, our demo, or our demo as the screensaver shows it when
// the user's files are missing (its introduction saying where they go).
enum class Source { Folder, Demo, DemoFallback };

struct ShowStart {
  Source source = Source::Folder;
  std::string_view dir;
  std::int64_t at_minutes = 0;
  std::optional<std::int64_t> clock;  // seconds since 1970; by default --at read as UTC
  std::optional<std::filesystem::path> ini;
  SettingsOverrides overrides;
};

// The data loaded, the settings of --ini (read, never written) merged with the overrides, the
// clock reading set; with an opener the sound output is open too. The error's text otherwise.
[[nodiscard]] std::expected<StartupData, std::string> prepare_show(
    const ShowStart& start, audio::DeviceOpener sound_device = {});

// The engine of the run, playing only catalog entry `scene` (from 1) when one is given; engine
// warnings are printed and told to `on_warning`.
[[nodiscard]] std::expected<Engine, std::string> start_engine(StartupData& startup,
                                                              std::optional<std::uint32_t> scene,
                                                              std::function<void()> on_warning);

// The local time of a step: --at running on with the simulated time.
EngineStepper::LocalTimeAt local_time_from(std::int64_t at_minutes);

}  // namespace ot::tool
