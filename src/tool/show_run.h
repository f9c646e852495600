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

// What render and record both take: the data first (a folder, --demo or --demo-fallback), then
// among their own options --at and --ticks or --seconds (both needed), --scene and --ini.
struct ShowOptions {
  ShowStart show;
  std::uint64_t ticks = 0;
  std::optional<std::uint32_t> scene;  // from 1
  bool have_at = false;
  bool have_length = false;

  bool complete() const { return have_at && have_length; }
};

// The data argument into `show`; false for an option where it belongs.
bool take_data_argument(std::string_view arg, ShowStart& show);

enum class OptionTaken : std::uint8_t { Yes, NotShared, Bad };
// One option and its value when it is a shared one: Bad when it was given before or its value is
// not one it takes.
OptionTaken take_show_option(std::string_view name, std::string_view value, ShowOptions& o);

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
