// SPDX-License-Identifier: GPL-3.0-or-later
// The record subcommand: the show run headless as render runs it, its pictures and its sounds
// written as one video file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/stepping.h"
#include "assets/data_files.h"
#include "present/present.h"
#include "tool/common.h"
#include "tool/show_run.h"
#if OT_RECORD
#include "platform/platform.h"
#include "tool/video_writer.h"
#endif

namespace ot::tool {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxSide = 8192;
constexpr int kSampleRate = 48000;  // a 55 ms step is exactly 2,640 samples
// The static_assert fails the build if the division leaves a remainder. This way each step's sound
// covers exactly its time and never drifts from the pictures.
constexpr std::size_t kStepSamples = kSampleRate * kStepMilliseconds / 1000;
static_assert(kStepSamples * 1000 == kSampleRate * kStepMilliseconds);

// The default size of 1280 × 960 is twice each side of a 640 × 480 layer.
struct RecordOptions {
  ShowOptions run;
  fs::path out;
  int width = 1280;
  int height = 960;
};

// "WxH" with both sides from 1 to kMaxSide.
bool parse_size(std::string_view text, int& width, int& height) {
  // Splits at the first 'x', so "1280x960" gives 1280 and 960. On any failure, width and height
  // are left untouched.
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto w = number<int>(text.substr(0, x));
  const auto h = number<int>(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide) return false;
  width = *w;
  height = *h;
  return true;
}

std::optional<RecordOptions> parse_record(std::span<const std::string_view> args) {
  // DIR and OUT are required. An OUT that starts with '-' is refused, so an option is not taken as
  // the file name.
  if (args.size() < 2 || args[1].starts_with("-")) return std::nullopt;
  RecordOptions o;
  if (!take_data_argument(args[0], o.run.show)) return std::nullopt;
  o.out = fs::path(std::string(args[1]));
  bool have_size = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Flags without a value are handled first; every other option takes the next argument as its
    // value.
    if (a == "--dedither") {
      o.run.show.overrides[&Switches::dedither] = true;
      continue;
    }
    if (a == "--soft-audio") {
      o.run.show.overrides[&Switches::soft_audio] = true;
      continue;
    }
    // An option with no value after it is a usage error.
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string_view v = args[++i];
    // The options shared with render are tried first; only those it does not know fall through to
    // --size.
    const OptionTaken taken = take_show_option(a, v, o.run);
    if (taken == OptionTaken::Bad) return std::nullopt;
    if (taken == OptionTaken::Yes) continue;
    // --size is accepted once. A second one falls to the else branch and is a usage error.
    if (a == "--size" && !have_size) {
      if (!parse_size(v, o.width, o.height)) return std::nullopt;
      have_size = true;
    } else {
      return std::nullopt;
    }
  }
  if (!o.run.complete()) return std::nullopt;
  // A run longer than the step counter's millisecond grid can hold is not a run.
  if (o.run.ticks > UINT64_MAX / kStepMilliseconds - 1) return std::nullopt;
  return o;
}

#if OT_RECORD

// "1:05:09" or "5:09".
std::string clock_text(double seconds) {
  // Rounds to the nearest second: 3909.4 gives "1:05:09". Without hours the minutes are not
  // padded, so 309 gives "5:09".
  const auto total = static_cast<std::uint64_t>(seconds + 0.5);
  const std::uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  std::string text = h > 0 ? std::to_string(h) + ":" : "";
  const std::string mm = std::to_string(m), ss = std::to_string(s);
  text += (h > 0 && m < 10 ? "0" : "") + mm + ":" + (s < 10 ? "0" : "") + ss;
  return text;
}

// A line on a terminal redrawn in place: steps done, the speed against the show's own time, and
// the time left; drawn at most a few times a second.
class Progress {
 public:
  // When shown is false, update and end do nothing. The start time is taken at construction.
  Progress(std::uint64_t total, bool shown)
      : total_(total), shown_(shown), start_(platform::monotonic_now()) {}

  void update(std::uint64_t done) {
    if (!shown_) return;
    const auto now = platform::monotonic_now();
    // Redraws at most every 250 ms, but the last step is always drawn so the bar ends full.
    if (done != total_ && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double wall = std::chrono::duration<double>(now - start_).count();
    const double show = static_cast<double>(done * kStepMilliseconds) / 1000.0;
    // Speed is show time per wall second: 60 s of show in 20 s of wall time gives "3.0x".
    const double speed = wall > 0 ? show / wall : 0.0;
    constexpr std::uint64_t kWidth = 30;
    // Integer division: 50 of 200 steps fills 7 of the 30 marks. A total of 0 draws a full bar.
    const std::uint64_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
    std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                       std::to_string(done) + "/" + std::to_string(total_) + " steps";
    if (done > 0 && speed > 0) {
      char rate[32];
      std::snprintf(rate, sizeof rate, ", %.1fx", speed);
      // The time left is the remaining show time divided by the speed so far.
      const double left = static_cast<double>((total_ - done) * kStepMilliseconds) / 1000.0 / speed;
      line += std::string(rate) + ", " + clock_text(left) + " left";
    }
    // The erase-to-end-of-line escape clears what remains of an earlier, longer line.
    line += "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

  // Clears the line, so that what follows starts on a clean one.
  void end() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  }

 private:
  std::uint64_t total_;
  bool shown_;
  platform::MonotonicTime start_;
  platform::MonotonicTime last_{};
};

int run_record(const RecordOptions& o) {
  // The container type comes from the output name's extension.
  const std::optional<VideoContainer> container = container_of(o.out);
  if (!container) {
    return fail("cannot record to " + display_path(o.out) +
                ": the name must end in .mp4, .webm or .mkv");
  }

  // The sound output is our own mixer pulled here, a step at a time, instead of by a device.
  auto pull = std::make_shared<std::function<void(std::span<float>)>>();
  // The opener keeps the mixer's fill callback in the shared slot and opens no device. The slot is
  // shared so the copies held by prepare_show and this function see the same callback.
  audio::DeviceOpener offline =
      [pull](audio::DeviceCallbacks callbacks) -> std::expected<audio::OpenDevice, std::string> {
    *pull = std::move(callbacks.fill);
    return audio::OpenDevice{nullptr, kSampleRate, 1};
  };
  auto startup = prepare_show(o.run.show, offline);
  if (!startup) return fail(startup.error());

  VideoFormat format;
  format.width = o.width;
  format.height = o.height;
  // Each picture step lasts kStepMilliseconds / 1000 seconds, given as a fraction.
  format.step_numerator = static_cast<int>(kStepMilliseconds);
  format.step_denominator = 1000;
  format.sample_rate = kSampleRate;
  auto writer = VideoWriter::open(o.out, *container, format);
  if (!writer) return fail(writer.error());

  std::uint64_t warnings = 0, sounds = 0;
  const Palette palette = startup->palette;
  const Switches switches = startup->settings.switches;
  // The sound player may be empty; sound requests are then only counted.
  std::optional<audio::SoundPlayer> player = std::move(startup->sound);
  auto started = start_engine(*startup, o.run.scene, [&] { ++warnings; });
  if (!started) return fail(started.error());
  Engine& engine = *started;
  EngineStepper stepper(engine, local_time_from(o.run.show.at_minutes),
                        [&](std::span<const std::int32_t> requests) {
                          sounds += requests.size();
                          if (player)
                            player->play_requests(requests, switches.sounds, switches.soft_audio);
                        });

  Presenter presenter;
  std::vector<std::uint32_t> window(static_cast<std::size_t>(o.width) *
                                    static_cast<std::size_t>(o.height));
  std::vector<float> samples(kStepSamples);
  Progress progress(o.run.ticks, platform::standard_error_is_terminal());
  // Step 0 is the introduction; each step's sounds begin at its own time.
  for (std::uint64_t tick = 0; tick <= o.run.ticks; ++tick) {
    if (tick > 0) stepper.run_due(tick * kStepMilliseconds);
    const auto changed = presenter.present_changes(
        engine.shown().pixels(), palette, switches.dedither, window, o.width, o.height, tick == 0);
    // A step whose picture did not change writes no picture, only its sound.
    if (!changed.empty()) {
      if (auto written = writer->write_picture(window, tick); !written) {
        // The progress line is cleared before the error, so the error prints on a clean line.
        progress.end();
        return fail(written.error());
      }
    }
    // Every step writes kStepSamples of sound, silence when no fill callback was set. The sound
    // length therefore always matches the step count.
    if (*pull) {
      (*pull)(samples);
    } else {
      std::fill(samples.begin(), samples.end(), 0.0f);
    }
    if (auto written = writer->write_sound(samples); !written) {
      progress.end();
      return fail(written.error());
    }
    progress.update(tick);
  }
  // The writer is told the full count of ticks + 1 steps. It returns the file size, which the
  // summary prints.
  const auto size = writer->finish(o.run.ticks + 1);
  progress.end();
  if (!size) return fail(size.error());

  const StoryProgress& state = engine.progress();
  write_stdout("ticks " + std::to_string(o.run.ticks) + ", plans " +
               std::to_string(engine.plans_built()) + ", entries " +
               std::to_string(engine.entries_finished()) + ", sounds " + std::to_string(sounds) +
               ", warnings " + std::to_string(warnings) + ", day " +
               std::to_string(state.story_day) + "/" + std::to_string(state.calendar_day_count) +
               ", wrote " + display_path(o.out) + " (" + std::to_string(*size) + " bytes)\n");
  return 0;
}

#endif

}  // namespace

// Arguments are parsed even when recording is not built in. Bad usage then gives kBadUsage either
// way.
int record(std::span<const std::string_view> args) {
  const std::optional<RecordOptions> options = parse_record(args);
  if (!options) return kBadUsage;
#if OT_RECORD
  return run_record(*options);
#else
  return fail("recording is not built into this program");
#endif
}

}  // namespace ot::tool
