// SPDX-License-Identifier: GPL-3.0-or-later
// Sound playback: the scenes' sound requests played on an output device that pulls samples from
// our mixer on its own thread. Plain: every sound an independent voice at 11,025 samples a second,
// converted to the device's rate and channels here. Soft: one endless source at the device rate
// that plays each sound resampled and low-pass filtered, fading the cut-off one out.
//
// Nothing here knows the device: the caller opens it through a DeviceOpener. A device that has
// played only silence for a while is closed, and opened again for the next sound: an open device
// keeps its thread (and often the sound server) waking many times a second even when paused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "std_expected.h"

#include "assets/exe.h"

namespace ot::audio {

inline constexpr int kSoundRate = 11025;

using Samples = SoundSamples;  // shared, immutable: the audio thread may still read one

// N samples at 11,025 a second -> ceil(N * rate / 11025) samples at `device_rate`, through a
// windowed-sinc low pass at 0.6 of the recording's Nyquist frequency.
std::vector<float> resample_soft(std::span<const float> samples, int device_rate);

// The soft source. The player's thread plays sounds into it, the audio thread takes samples; both
// hold the lock for one sample step or one swap of buffer references.
class Stream {
 public:
  explicit Stream(int device_rate);

  void play(Samples sound);
  float next_sample();
  void fill(std::span<float> mono);

  std::size_t fade_length() const { return fade_length_; }
  // Nothing left to play: no current sound with samples left, no fade under way.
  bool idle();

 private:
  float next_sample_locked();

  std::mutex mutex_;
  Samples current_;
  std::size_t current_position_ = 0;
  Samples fading_;
  std::size_t fading_position_ = 0;
  std::size_t fade_step_ = 0;
  const std::size_t fade_length_;
};

// Our mixer: plain voices at 11,025 a second, linearly interpolated to the device rate, and the
// soft stream, summed and spread over the device's channels.
class Mixer {
 public:
  Mixer(int device_rate, int channels, std::shared_ptr<Stream> stream);

  // The player's thread: a voice that plays `sound` once from its start.
  void add(Samples sound);
  // The player's thread: plays `sound` on the soft stream.
  void play_soft(Samples sound);
  // The audio thread: fills interleaved frames.
  void fill(std::span<float> out);

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // Frames filled since the last one that could carry sound; 0 again as soon as a sound is added.
  std::uint64_t silent_frames() const { return silent_frames_.load(std::memory_order_acquire); }

 private:
  struct Voice {
    Samples sound;
    std::uint64_t frame = 0;  // output frames played so far
  };

  const int rate_;
  const int channels_;
  std::shared_ptr<Stream> stream_;
  std::mutex incoming_mutex_;
  std::vector<Samples> incoming_;                // handed over under the lock
  bool added_ = false;                           // under the lock: a sound came since the last fill
  std::atomic<std::uint64_t> silent_frames_{0};  // written under the lock
  std::vector<Voice> voices_;                    // audio thread only
  std::vector<float> mono_;                      // audio thread only
};

enum class StreamErrorKind : std::uint8_t { Underrun, Overrun, Other };

// What a device needs of us: samples to play and somewhere to report stream errors.
struct DeviceCallbacks {
  std::function<void(std::span<float>)> fill;
  std::function<void(StreamErrorKind, std::string_view)> error;
};

// An open device: `keep` holds it open (and its thread running) as long as it lives. A device
// without one (pulled by its caller) is never closed for silence.
struct OpenDevice {
  std::shared_ptr<void> keep;
  int rate = 0;
  int channels = 0;
};
using DeviceOpener = std::function<std::expected<OpenDevice, std::string>(DeviceCallbacks)>;

// Where the lines of the sound player go ("audio stream error: {}"), from any thread.
using LineSink = std::function<void(std::string_view)>;

// An open output: the device with our mixer, and the soft stream when it plays soft.
struct Output {
  std::shared_ptr<Mixer> mixer;
  std::shared_ptr<Stream> stream;  // soft only
  std::shared_ptr<void> device;    // closed first when the output goes
  bool soft = false;
  int rate = 0;
  int channels = 0;
};

// How long a device plays silence before it is closed.
inline constexpr int kSleepAfterSeconds = 3;

class SoundPlayer {
 public:
  // Opens the default output, plain or soft; the error's text when it cannot.
  static std::expected<SoundPlayer, std::string> open(std::map<std::uint32_t, Samples> sounds,
                                                      bool soft, DeviceOpener opener,
                                                      LineSink lines);

  // One tick's requests (called after every tick, with none too), with the Sounds and SoftAudio
  // settings of this moment. A device silent for kSleepAfterSeconds is closed here, and opened
  // again before the next sound is added.
  void play_requests(std::span<const std::int32_t> requests, bool sounds_on, bool soft_setting);

  bool soft() const { return output_.soft; }
  int device_rate() const { return output_.rate; }
  std::size_t opens() const { return opens_; }
  bool asleep() const { return asleep_; }
  bool stream_broken() const { return shared_->broken.load(); }

  SoundPlayer(SoundPlayer&&) noexcept = default;
  SoundPlayer& operator=(SoundPlayer&&) noexcept = default;
  ~SoundPlayer();

 private:
  struct Shared {
    std::atomic<bool> broken{false};
    LineSink lines;
  };
  SoundPlayer() = default;
  // `reuse`: an output whose mixer (and stream) go on when the new device has its rate and
  // channels, so that nothing of theirs is lost or made again.
  static std::expected<Output, std::string> open_output(bool soft, const DeviceOpener& opener,
                                                        const std::shared_ptr<Shared>& shared,
                                                        const Output* reuse = nullptr);
  void sleep_if_silent();
  bool wake(bool soft_setting);

  std::map<std::uint32_t, Samples> sounds_;
  DeviceOpener opener_;
  std::shared_ptr<Shared> shared_;
  Output output_;
  std::map<std::uint32_t, Samples> soft_cache_;
  std::size_t opens_ = 0;
  bool asleep_ = false;  // the device closed for silence; the mixer kept
};

}  // namespace ot::audio
