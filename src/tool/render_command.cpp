// SPDX-License-Identifier: GPL-3.0-or-later
// The render subcommand: the engine run headless through the player's stepping, from a chosen
// local time, with frames written as PNG files.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/messages.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "app/stepping.h"
#include "assets/data_files.h"
#include "authoring/demo/demo.h"
#include "present/png.h"
#include "present/present.h"
#include "tool/common.h"

namespace ot::tool {

namespace {

namespace fs = std::filesystem;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

LocalTime civil_from_minutes(std::int64_t minutes) {
  std::int64_t days = minutes / 1440;
  std::int64_t rest = minutes % 1440;
  if (rest < 0) {
    rest += 1440;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
          static_cast<int>(rest / 60), static_cast<int>(rest % 60)};
}

template <class T>
std::optional<T> number(std::string_view text) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// "YYYY-MM-DDTHH:MM" as minutes since 1970-01-01 00:00.
std::optional<std::int64_t> parse_at(std::string_view text) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
    return std::nullopt;
  const auto field = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    return number<unsigned>(text.substr(at, n));
  };
  const auto y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2),
             mi = field(14, 2);
  if (!y || !mo || !d || !h || !mi || *mo < 1 || *mo > 12 || *d < 1 || *h > 23 || *mi > 59)
    return std::nullopt;
  const std::int64_t days = days_from_civil(*y, *mo, *d);
  // A day past the month's end would roll over: refuse it.
  const LocalTime back = civil_from_minutes(days * 1440);
  if (back.month != static_cast<int>(*mo) || back.day != static_cast<int>(*d)) return std::nullopt;
  return days * 1440 + *h * 60 + *mi;
}

// Seconds as a decimal number with up to three places -> milliseconds.
std::optional<std::uint64_t> parse_seconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const auto whole = number<std::uint64_t>(text.substr(0, dot));
  if (!whole || *whole > 1'000'000'000'000ULL) return std::nullopt;
  std::uint64_t ms = *whole * 1000;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3) return std::nullopt;
    const auto digits = number<std::uint64_t>(fraction);
    if (!digits || fraction.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    std::uint64_t scaled = *digits;
    for (std::size_t i = fraction.size(); i < 3; ++i) scaled *= 10;
    ms += scaled;
  }
  return ms;
}

constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

std::uint64_t file_time_of(std::int64_t unix_seconds) {
  if (unix_seconds < -kSecondsFrom1601To1970) return 0;
  const std::int64_t limit = INT64_MAX / kFileTimeUnitsPerSecond - kSecondsFrom1601To1970;
  if (unix_seconds > limit) unix_seconds = limit;
  return static_cast<std::uint64_t>((unix_seconds + kSecondsFrom1601To1970) *
                                    kFileTimeUnitsPerSecond);
}

// Which data plays: the files in a folder, our demo, or our demo as the screensaver shows it when
// the user's files are missing (its introduction saying where they go).
enum class Source { Folder, Demo, DemoFallback };

struct RenderOptions {
  Source source = Source::Folder;
  std::string_view dir;
  std::int64_t at_minutes = 0;
  std::uint64_t ticks = 0;
  std::optional<std::int64_t> clock;
  std::uint64_t every = 0;  // 0: only after the last tick
  std::optional<fs::path> out;
  std::optional<fs::path> ini;
  bool dedither = false;
};

std::optional<RenderOptions> parse_render(std::span<const std::string_view> args) {
  if (args.empty()) return std::nullopt;
  RenderOptions o;
  if (args[0] == "--demo") {
    o.source = Source::Demo;
  } else if (args[0] == "--demo-fallback") {
    o.source = Source::DemoFallback;
  } else if (args[0].starts_with("-")) {
    return std::nullopt;
  } else {
    o.dir = args[0];
  }
  bool have_at = false, have_length = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--dedither") {
      o.dedither = true;
      continue;
    }
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string_view v = args[++i];
    if (a == "--at" && !have_at) {
      const auto at = parse_at(v);
      if (!at) return std::nullopt;
      o.at_minutes = *at;
      have_at = true;
    } else if ((a == "--ticks" || a == "--seconds") && !have_length) {
      if (a == "--ticks") {
        const auto n = number<std::uint64_t>(v);
        if (!n) return std::nullopt;
        o.ticks = *n;
      } else {
        const auto ms = parse_seconds(v);
        if (!ms) return std::nullopt;
        o.ticks = *ms / kStepMilliseconds;
      }
      have_length = true;
    } else if (a == "--clock" && !o.clock) {
      o.clock = number<std::int64_t>(v);
      if (!o.clock) return std::nullopt;
    } else if (a == "--every" && o.every == 0) {
      const auto k = number<std::uint64_t>(v);
      if (!k || *k == 0) return std::nullopt;
      o.every = *k;
    } else if ((a == "--out" || a == "--ini") && v.starts_with("-")) {
      return std::nullopt;  // an option where a path belongs
    } else if (a == "--out" && !o.out) {
      o.out = fs::path(std::string(v));
    } else if (a == "--ini" && !o.ini) {
      o.ini = fs::path(std::string(v));
    } else {
      return std::nullopt;
    }
  }
  if (!have_at || !have_length) return std::nullopt;
  // A run longer than the step counter's millisecond grid can hold is not a run.
  if (o.ticks > UINT64_MAX / kStepMilliseconds) return std::nullopt;
  return o;
}

std::string frame_name(std::uint64_t tick) {
  std::string digits = std::to_string(tick);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return "frame-" + digits + ".png";
}

}  // namespace

int render(std::span<const std::string_view> args) {
  const std::optional<RenderOptions> options = parse_render(args);
  if (!options) return kBadUsage;
  const RenderOptions& o = *options;

  std::expected<LoadedData, DataError> loaded;
  if (o.source == Source::Folder) {
    const fs::path dir{std::string(o.dir)};
    auto from_folder = try_load_data(std::span<const fs::path>(&dir, 1));
    if (!from_folder) return fail(from_folder.error().error);
    loaded = std::move(*from_folder);
  } else {
    const std::string note = o.source == Source::DemoFallback ? missing_files_note() : "";
    loaded = open_data({}, authoring::demo::demo_data_files(note));
    if (!loaded) return fail(loaded.error());
  }

  Settings file_settings;
  if (o.ini) file_settings = read_settings_file(*o.ini).value_or(Settings{});
  SettingsOverrides overrides;
  if (o.dedither) overrides[&Switches::dedither] = true;
  auto startup = try_load_startup_resources(std::move(*loaded), file_settings, overrides);
  if (!startup) return fail(startup.error());
  startup->clock_reading = file_time_of(o.clock.value_or(o.at_minutes * 60));

  if (o.out) {
    std::error_code ec;
    fs::create_directories(*o.out, ec);
    if (ec) return fail("cannot create " + display_path(*o.out) + ": " + ec.message());
  }

  std::uint64_t warnings = 0, sounds = 0;
  const Palette palette = startup->palette;
  const bool dedither = startup->settings.switches.dedither;
  Engine engine =
      build_engine(*startup, debug_switch(), console_engine_output([&] { ++warnings; }));
  EngineStepper stepper(
      engine,
      [&](std::uint64_t now_ms) {
        return civil_from_minutes(o.at_minutes + static_cast<std::int64_t>(now_ms / 60000));
      },
      [&](std::span<const std::int32_t> requests) { sounds += requests.size(); });

  Presenter presenter;
  std::vector<std::uint32_t> image(kFramePixels);
  if (o.out && o.ticks == 0) {
    // No step yet: the introduction, as the window shows it first.
    presenter.to_colour(engine.shown().pixels(), palette, dedither, image);
    if (!write_output(*o.out / frame_name(0), encode_png(image))) return kFailed;
  }
  for (std::uint64_t tick = 1; tick <= o.ticks; ++tick) {
    stepper.run_due(tick * kStepMilliseconds);
    const bool write = o.out && (o.every != 0 ? tick % o.every == 0 : tick == o.ticks);
    if (!write) continue;
    presenter.to_colour(engine.shown().pixels(), palette, dedither, image);
    if (!write_output(*o.out / frame_name(tick), encode_png(image))) return kFailed;
  }

  const StoryProgress& state = engine.progress();
  write_stdout(
      "ticks " + std::to_string(o.ticks) + ", plans " + std::to_string(engine.plans_built()) +
      ", entries " + std::to_string(engine.entries_finished()) + ", sounds " +
      std::to_string(sounds) + ", warnings " + std::to_string(warnings) + ", day " +
      std::to_string(state.story_day) + "/" + std::to_string(state.calendar_day_count) + "\n");
  return 0;
}

}  // namespace ot::tool
