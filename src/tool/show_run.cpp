// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/show_run.h"

#include <utility>

#include "app/messages.h"
#include "app/settings.h"
#include "app/show_moment.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "authoring/demo/demo.h"

namespace ot::tool {

// With no dot, substr(0, npos) takes the whole text. "2.5" gives 2000 plus 5 scaled by 10 twice,
// 2500 ms; "12" gives 12000. "1.", "1.2345" and ".5" are rejected. The cap on the whole part keeps
// the multiplication by 1000 inside 64 bits.
std::optional<std::uint64_t> parse_seconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const auto whole = number<std::uint64_t>(text.substr(0, dot));
  if (!whole || *whole > 1'000'000'000'000ULL) return std::nullopt;
  std::uint64_t ms = *whole * 1000;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3) return std::nullopt;
    const auto digits = number<std::uint64_t>(fraction);
    // The extra digit check keeps the fraction to plain digits only.
    if (!digits || fraction.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    std::uint64_t scaled = *digits;
    for (std::size_t i = fraction.size(); i < 3; ++i) scaled *= 10;
    ms += scaled;
  }
  return ms;
}

// A plain word is taken as the folder; given more than once, the last one stays. The source stays
// Folder unless a demo switch is seen.
bool take_data_argument(std::string_view arg, ShowStart& show) {
  if (arg == "--demo") {
    show.source = Source::Demo;
  } else if (arg == "--demo-fallback") {
    show.source = Source::DemoFallback;
  } else if (arg.starts_with("-")) {
    return false;
  } else {
    show.dir = arg;
  }
  return true;
}

// Each option may be given once; --ticks and --seconds share have_length, so only one of the two
// is taken.
OptionTaken take_show_option(std::string_view name, std::string_view value, ShowOptions& o) {
  if (name == "--at") {
    const auto at = parse_at(value);
    if (o.have_at || !at) return OptionTaken::Bad;
    o.show.at_minutes = *at;
    o.have_at = true;
  } else if (name == "--ticks" || name == "--seconds") {
    if (o.have_length) return OptionTaken::Bad;
    if (name == "--ticks") {
      const auto n = number<std::uint64_t>(value);
      if (!n) return OptionTaken::Bad;
      o.ticks = *n;
    } else {
      const auto ms = parse_seconds(value);
      if (!ms) return OptionTaken::Bad;
      // Integer division: a length shorter than one step gives 0 ticks, and any remainder is
      // dropped.
      o.ticks = *ms / kStepMilliseconds;
    }
    o.have_length = true;
  } else if (name == "--scene") {
    const auto n = number<std::uint32_t>(value);
    // Scene 0 is refused because scenes count from 1; the upper bound is checked in start_engine
    // once the catalog is loaded.
    if (o.scene || !n || *n == 0) return OptionTaken::Bad;
    o.scene = *n;
  } else if (name == "--ini") {
    // An option where a path belongs.
    if (o.show.ini || value.starts_with("-")) return OptionTaken::Bad;
    o.show.ini = std::filesystem::path(std::string(value));
  } else {
    return OptionTaken::NotShared;
  }
  return OptionTaken::Yes;
}

std::expected<StartupData, std::string> prepare_show(const ShowStart& start,
                                                     audio::DeviceOpener sound_device) {
  std::expected<LoadedData, DataError> loaded;
  if (start.source == Source::Folder) {
    const std::filesystem::path dir{std::string(start.dir)};
    // The one folder is passed as a span of a single path.
    auto from_folder = try_load_data(std::span<const std::filesystem::path>(&dir, 1));
    if (!from_folder) return std::unexpected(from_folder.error().error.display_text());
    loaded = std::move(*from_folder);
  } else {
    // Only the fallback demo carries the missing-files note; the plain demo gets an empty note.
    const std::string note = start.source == Source::DemoFallback ? missing_files_note() : "";
    loaded = open_data({}, authoring::demo::demo_data_files(note));
    if (!loaded) return std::unexpected(loaded.error().display_text());
  }

  Settings file_settings;
  // An --ini file that cannot be read gives the default Settings rather than an error.
  if (start.ini) file_settings = read_settings_file(*start.ini).value_or(Settings{});
  auto startup = try_load_startup_resources(std::move(*loaded), file_settings, start.overrides,
                                            std::move(sound_device));
  if (!startup) return std::unexpected(startup.error().display_text());
  // Without --clock, the clock reads the --at minutes times 60, as seconds since 1970.
  startup->clock_reading = file_time_of(start.clock.value_or(start.at_minutes * 60));
  return std::move(*startup);
}

std::expected<Engine, std::string> start_engine(StartupData& startup,
                                                std::optional<std::uint32_t> scene,
                                                std::function<void()> on_warning) {
  // The catalog size is known only after loading, so the upper bound of --scene is checked here.
  if (scene && *scene > startup.tables.catalog.size()) {
    return std::unexpected("--scene takes a catalog entry from 1 to " +
                           std::to_string(startup.tables.catalog.size()) + ", not " +
                           std::to_string(*scene));
  }
  Engine engine =
      build_engine(startup, debug_switch(), console_engine_output(std::move(on_warning)));
  // play_only takes a 0-based index, hence the subtraction from the 1-based scene.
  if (scene) engine.play_only(*scene - 1);
  return engine;
}

EngineStepper::LocalTimeAt local_time_from(std::int64_t at_minutes) {
  // Whole simulated minutes are added to --at: at_minutes 600 and now_ms 125000 give minute 602;
  // the seconds are dropped.
  return [at_minutes](std::uint64_t now_ms) {
    return civil_from_minutes(at_minutes + static_cast<std::int64_t>(now_ms / 60000));
  };
}

}  // namespace ot::tool
