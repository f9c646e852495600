// SPDX-License-Identifier: GPL-3.0-or-later
// The render subcommand: the engine run headless through the player's stepping, from a chosen
// local time, with frames written as PNG files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/messages.h"
#include "app/stepping.h"
#include "assets/data_files.h"
#include "present/png.h"
#include "present/present.h"
#include "tool/common.h"
#include "tool/show_run.h"

namespace ot::tool {

namespace {

namespace fs = std::filesystem;

// With no out folder, no frames are written; only the summary line is printed.
struct RenderOptions {
  ShowOptions run;
  std::uint64_t every = 0;  // 0: only after the last tick
  std::optional<fs::path> out;
};

// DIR comes first, then options. --clock, --every and --out are each accepted once: a second one
// finds its value already set and is a usage error.
std::optional<RenderOptions> parse_render(std::span<const std::string_view> args) {
  if (args.empty()) return std::nullopt;
  RenderOptions o;
  if (!take_data_argument(args[0], o.run.show)) return std::nullopt;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--dedither") {
      o.run.show.overrides[&Switches::dedither] = true;
      continue;
    }
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string_view v = args[++i];
    const OptionTaken taken = take_show_option(a, v, o.run);
    if (taken == OptionTaken::Bad) return std::nullopt;
    if (taken == OptionTaken::Yes) continue;
    if (a == "--clock" && !o.run.show.clock) {
      o.run.show.clock = number<std::int64_t>(v);
      if (!o.run.show.clock) return std::nullopt;
    } else if (a == "--every" && o.every == 0) {
      const auto k = number<std::uint64_t>(v);
      // --every 0 is refused, since 0 in `every` means only the last tick.
      if (!k || *k == 0) return std::nullopt;
      o.every = *k;
    } else if (a == "--out" && !o.out && !v.starts_with("-")) {
      o.out = fs::path(std::string(v));
    } else {
      return std::nullopt;
    }
  }
  if (!o.run.complete()) return std::nullopt;
  // A run longer than the step counter's millisecond grid can hold is not a run.
  if (o.run.ticks > UINT64_MAX / kStepMilliseconds) return std::nullopt;
  return o;
}

std::string frame_name(std::uint64_t tick) {
  std::string digits = std::to_string(tick);
  // Pads to six digits so names sort in step order up to 999999. For example, 42 gives
  // "frame-000042.png", and 1234567 is kept whole.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return "frame-" + digits + ".png";
}

}  // namespace

int render(std::span<const std::string_view> args) {
  const std::optional<RenderOptions> options = parse_render(args);
  if (!options) return kBadUsage;
  const RenderOptions& o = *options;

  auto startup = prepare_show(o.run.show);
  if (!startup) return fail(startup.error());

  // The output folder is created before the engine starts, so a bad path fails before any
  // stepping.
  if (o.out) {
    std::error_code ec;
    fs::create_directories(*o.out, ec);
    if (ec) return fail("cannot create " + display_path(*o.out) + ": " + ec.message());
  }

  std::uint64_t warnings = 0, sounds = 0;
  const Palette palette = startup->palette;
  const bool dedither = startup->settings.switches.dedither;
  auto started = start_engine(*startup, o.run.scene, [&] { ++warnings; });
  if (!started) return fail(started.error());
  Engine& engine = *started;
  EngineStepper stepper(engine, local_time_from(o.run.show.at_minutes),
                        [&](std::span<const std::int32_t> requests) { sounds += requests.size(); });

  Presenter presenter;
  std::vector<std::uint32_t> image(kFramePixels);
  // The loop starts at tick 1, so the starting picture is written only for a zero-tick run.
  if (o.out && o.run.ticks == 0) {
    // No step yet: the introduction, as the window shows it first.
    presenter.to_colour(engine.shown().pixels(), palette, dedither, image);
    if (!write_output(*o.out / frame_name(0), encode_png(image))) return kFailed;
  }
  for (std::uint64_t tick = 1; tick <= o.run.ticks; ++tick) {
    stepper.run_due(tick * kStepMilliseconds);
    // With --every k, only ticks divisible by k are written. For example, k = 10 over 25 ticks
    // writes 10 and 20, but not 25.
    const bool write = o.out && (o.every != 0 ? tick % o.every == 0 : tick == o.run.ticks);
    if (!write) continue;
    presenter.to_colour(engine.shown().pixels(), palette, dedither, image);
    if (!write_output(*o.out / frame_name(tick), encode_png(image))) return kFailed;
  }

  const StoryProgress& state = engine.progress();
  // Prints one summary line of counts from the stepper and the engine, with the story day out of
  // the calendar's day count.
  write_stdout(
      "ticks " + std::to_string(o.run.ticks) + ", plans " + std::to_string(engine.plans_built()) +
      ", entries " + std::to_string(engine.entries_finished()) + ", sounds " +
      std::to_string(sounds) + ", warnings " + std::to_string(warnings) + ", day " +
      std::to_string(state.story_day) + "/" + std::to_string(state.calendar_day_count) + "\n");
  return 0;
}

}  // namespace ot::tool
