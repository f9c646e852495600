// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/sound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace ot::audio {

namespace {

// sin(pi v) / (pi v) in single precision, the sine taken in double and rounded back.
float sinc(float v) {
  // The limit of sin(x)/x at zero is 1; this also avoids dividing by a vanishing a.
  if (std::fabs(v) < 0.000001f) return 1.0f;
  const float a = std::numbers::pi_v<float> * v;
  return static_cast<float>(std::sin(static_cast<double>(a))) / a;
}

}  // namespace

std::vector<float> resample_soft(std::span<const float> samples, int device_rate) {
  if (device_rate <= 0 || samples.empty()) return {};
  const std::uint64_t n_in = samples.size();
  const auto rate = static_cast<std::uint64_t>(device_rate);
  // Rounds up. Example: 101 samples to 48,000 Hz gives 4,848,000 / 11,025 = 439.7, so 440 samples.
  const std::uint64_t n_out = (n_in * rate + kSoundRate - 1) / kSoundRate;
  // Only a 32-bit target can meet a length it cannot even count; such a sound stays silent.
  if (n_out > std::numeric_limits<std::size_t>::max()) return {};
  std::vector<float> out(static_cast<std::size_t>(n_out));
  // The distance in recorded samples between output samples: 11,025 / 44,100 = 0.25.
  const float step = static_cast<float>(kSoundRate) / static_cast<float>(device_rate);
  // Half the kernel's width in recorded samples. The window sinc(x * 0.125) with x = (t - k) * 0.6
  // first reaches zero at x = 8, that is at |t - k| = 8 / 0.6 = 13.33.
  constexpr float kReach = 13.333333f;
  const auto last = static_cast<float>(n_in - 1);
  for (std::size_t n = 0; n < out.size(); ++n) {
    const float t = static_cast<float>(n) * step;
    const float lo = std::max(std::ceil(t - kReach), 0.0f);
    // The taps are clamped to existing samples, so near either end the kernel is cut short.
    const float hi = std::min(std::floor(t + kReach), last);
    float sum = 0.0f;
    if (lo <= hi) {
      for (auto k = static_cast<std::uint64_t>(lo); k <= static_cast<std::uint64_t>(hi); ++k) {
        // Scaling the distance by 0.6 moves the cutoff to 0.6 of the recording's Nyquist
        // frequency. Scaling the sample by 0.6 as well keeps the passband gain near 1.
        const float x = (t - static_cast<float>(k)) * 0.6f;
        sum += samples[static_cast<std::size_t>(k)] * 0.6f * sinc(x) * sinc(x * 0.125f);
      }
    }
    out[n] = sum;
  }
  return out;
}

// ---- Stream

Stream::Stream(int device_rate)
    : fade_length_(std::max<std::size_t>(
          static_cast<std::size_t>(std::max(device_rate, 0)) * 3 / 1000, 1)) {}

void Stream::play(Samples sound) {
  Samples released_current;
  Samples released_fading;
  {
    const std::lock_guard lock(mutex_);
    // A sound still playing becomes the fading one from where it stood. Any sound that was already
    // fading is dropped at once.
    if (current_ && current_position_ < current_->size()) {
      released_fading = std::exchange(fading_, std::move(current_));
      fading_position_ = current_position_;
      fade_step_ = 0;
    } else {
      released_current = std::move(current_);
    }
    current_ = std::move(sound);
    current_position_ = 0;
  }
  // Buffers let go here, outside the lock.
}

// Adds the fading sound to the current sound with a linear ramp from 1 down toward 0 over
// fade_length_ samples; at 48,000 Hz that is 144 samples (3 ms). Fading is released on the first
// call after the ramp ends or the sound runs out.
float Stream::next_sample_locked() {
  float v = 0.0f;
  if (current_ && current_position_ < current_->size()) v = (*current_)[current_position_++];
  if (fading_) {
    if (fading_position_ < fading_->size() && fade_step_ < fade_length_) {
      v += (*fading_)[fading_position_] *
           (1.0f - static_cast<float>(fade_step_) / static_cast<float>(fade_length_));
      ++fading_position_;
      ++fade_step_;
    } else {
      fading_.reset();
    }
  }
  return v;
}

float Stream::next_sample() {
  const std::lock_guard lock(mutex_);
  return next_sample_locked();
}

bool Stream::idle() {
  const std::lock_guard lock(mutex_);
  return (!current_ || current_position_ >= current_->size()) && !fading_;
}

void Stream::fill(std::span<float> mono) {
  // One lock for the buffer: a sound played meanwhile waits for this fill, not for each sample.
  const std::lock_guard lock(mutex_);
  for (float& v : mono) v = next_sample_locked();
}

// ---- Mixer

Mixer::Mixer(int device_rate, int channels, std::shared_ptr<Stream> stream)
    : rate_(std::max(device_rate, 1)),
      channels_(std::max(channels, 1)),
      stream_(std::move(stream)) {
  // With this capacity, fills of up to 8192 frames with up to 64 voices do not allocate on the
  // audio thread.
  incoming_.reserve(64);
  voices_.reserve(64);
  mono_.reserve(8192);
}

void Mixer::add(Samples sound) {
  // Null or empty sounds are ignored and do not reset the silence count.
  if (!sound || sound->empty()) return;
  const std::lock_guard lock(incoming_mutex_);
  incoming_.push_back(std::move(sound));
  added_ = true;
  // Resetting the count here keeps sleep_if_silent from closing the device before the next fill
  // has mixed the sound.
  silent_frames_.store(0, std::memory_order_release);
}

void Mixer::play_soft(Samples sound) {
  // A plain output has no stream, so soft sounds are dropped.
  if (!stream_) return;
  stream_->play(std::move(sound));
  const std::lock_guard lock(incoming_mutex_);
  added_ = true;
  silent_frames_.store(0, std::memory_order_release);
}

void Mixer::fill(std::span<float> out) {
  const std::size_t frames = out.size() / static_cast<std::size_t>(channels_);
  {
    const std::lock_guard lock(incoming_mutex_);
    // Only this hand-over holds the lock, so add waits for a swap of references and never for the
    // mixing.
    for (Samples& s : incoming_) voices_.push_back({std::move(s), 0});
    incoming_.clear();
  }
  mono_.assign(frames, 0.0f);
  // The stream writes the mono buffer first and the voices are summed on top of it.
  if (stream_) stream_->fill(mono_);

  const auto rate = static_cast<std::uint64_t>(rate_);
  for (Voice& voice : voices_) {
    const std::vector<float>& s = *voice.sound;
    // Where the output frame falls in the recording, in 1/rate of a recorded sample: the whole
    // samples and the rest, stepped from frame to frame rather than divided anew.
    const std::uint64_t at = voice.frame * kSoundRate;
    std::uint64_t index = at / rate;
    // Example: at 44,100 Hz and frame 3, at = 33,075, giving index 0 and rest 33,075, that is a
    // fraction of 0.75 toward sample 1.
    std::uint64_t rest = at % rate;
    for (std::size_t f = 0; f < frames && index < s.size(); ++f) {
      const auto i = static_cast<std::size_t>(index);
      const float fraction = static_cast<float>(rest) / static_cast<float>(rate);
      // The last sample is interpolated toward zero.
      const float next = i + 1 < s.size() ? s[i + 1] : 0.0f;
      mono_[f] += s[i] + (next - s[i]) * fraction;
      // Carries rest into index. Below 11,025 Hz, index can advance more than once per frame.
      for (rest += kSoundRate; rest >= rate; rest -= rate) ++index;
    }
    voice.frame += frames;
  }
  std::erase_if(voices_,
                [&](const Voice& v) { return v.frame * kSoundRate / rate >= v.sound->size(); });
  const bool quiet = voices_.empty() && (!stream_ || stream_->idle());
  {
    // Under the lock, so that a sound added while this fill ran is never counted as silence.
    const std::lock_guard lock(incoming_mutex_);
    const std::uint64_t silent = silent_frames_.load(std::memory_order_relaxed);
    // The count grows only when the fill was quiet and nothing came in meanwhile; otherwise it
    // restarts at zero.
    silent_frames_.store(quiet && !added_ && incoming_.empty() ? silent + frames : 0,
                         std::memory_order_release);
    added_ = false;
  }

  const auto channels = static_cast<std::size_t>(channels_);
  for (std::size_t f = 0; f < frames; ++f) {
    // Clamped before the same value is copied to every channel.
    const float v = std::clamp(mono_[f], -1.0f, 1.0f);
    for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = v;
  }
  // Zeroes the samples past the last whole frame when out's size is not a multiple of the channel
  // count.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels), out.end(), 0.0f);
}

// ---- SoundPlayer

namespace {

// The mixer the device pulls from, set once the device has told its rate.
struct MixerSlot {
  // Read by the audio thread; it is null until the output's mixer is chosen.
  std::atomic<Mixer*> mixer{nullptr};
  // Owns the mixer for as long as the device's fill callback holds the slot.
  std::shared_ptr<Mixer> keep;
};

}  // namespace

std::expected<Output, std::string> SoundPlayer::open_output(bool soft, const DeviceOpener& opener,
                                                            const std::shared_ptr<Shared>& shared,
                                                            const Output* reuse) {
  auto slot = std::make_shared<MixerSlot>();
  DeviceCallbacks callbacks;
  callbacks.fill = [slot](std::span<float> out) {
    if (Mixer* mixer = slot->mixer.load(std::memory_order_acquire)) {
      mixer->fill(out);
    } else {
      // The device may call fill before the mixer is stored, and it plays silence until then.
      std::fill(out.begin(), out.end(), 0.0f);
    }
  };
  callbacks.error = [shared](StreamErrorKind kind, std::string_view text) {
    if (kind == StreamErrorKind::Underrun || kind == StreamErrorKind::Overrun) return;
    // Only the first error after a healthy stretch is reported; underruns and overruns never mark
    // the stream broken.
    if (!shared->broken.exchange(true) && shared->lines) {
      shared->lines("audio stream error: " + std::string(text));
    }
  };
  auto device = opener(std::move(callbacks));
  if (!device) return std::unexpected(std::move(device.error()));

  Output output;
  output.soft = soft;
  output.rate = device->rate;
  output.channels = device->channels;
  // Mixer and Stream fix their rate and channels when they are built, so they are reused only for
  // a device that matches them.
  if (reuse != nullptr && reuse->mixer && reuse->soft == soft && reuse->rate == device->rate &&
      reuse->channels == device->channels) {
    output.stream = reuse->stream;
    output.mixer = reuse->mixer;
  } else {
    if (soft) output.stream = std::make_shared<Stream>(device->rate);
    output.mixer = std::make_shared<Mixer>(device->rate, device->channels, output.stream);
  }
  // keep is set before the pointer is published with release, so the acquire load in fill sees a
  // fully built mixer.
  slot->keep = output.mixer;
  slot->mixer.store(output.mixer.get(), std::memory_order_release);
  output.device = std::move(device->keep);
  return output;
}

std::expected<SoundPlayer, std::string> SoundPlayer::open(std::map<std::uint32_t, Samples> sounds,
                                                          bool soft, DeviceOpener opener,
                                                          LineSink lines) {
  SoundPlayer player;
  player.shared_ = std::make_shared<Shared>();
  player.shared_->lines = std::move(lines);
  // If the first device cannot open, no player is made.
  auto output = open_output(soft, opener, player.shared_);
  if (!output) return std::unexpected(std::move(output.error()));
  player.sounds_ = std::move(sounds);
  player.opener_ = std::move(opener);
  player.output_ = std::move(*output);
  player.opens_ = 1;
  return player;
}

SoundPlayer::~SoundPlayer() {
  // The device first: its thread stops before the mixer and the stream go.
  output_.device.reset();
}

void SoundPlayer::sleep_if_silent() {
  // A device without keep (a null device) is never put to sleep.
  if (asleep_ || !output_.device || !output_.mixer) return;
  const auto enough =
      static_cast<std::uint64_t>(std::max(output_.rate, 1)) * std::uint64_t{kSleepAfterSeconds};
  if (output_.mixer->silent_frames() < enough) return;
  // What the device still holds is silence too; its thread ends before this returns.
  output_.device.reset();
  // The mixer and stream stay in output_, so wake can reuse them.
  asleep_ = true;
}

// Opens the device again for a sound; false (told once) when it cannot.
bool SoundPlayer::wake(bool soft_setting) {
  // A device that broke before it slept is made with this moment's setting, as a reopening is.
  const bool soft = shared_->broken.load() ? soft_setting : output_.soft;
  // &output_ lets a device with the same rate and channels keep the old mixer and its cache.
  auto fresh = open_output(soft, opener_, shared_, &output_);
  if (!fresh) {
    if (!shared_->broken.exchange(true) && shared_->lines) {
      shared_->lines("audio stream error: " + fresh.error());
    }
    return false;
  }
  shared_->broken.store(false);
  // The cached resamples are only valid for the old mixer's rate.
  if (fresh->mixer != output_.mixer) soft_cache_.clear();
  output_ = std::move(*fresh);
  asleep_ = false;
  ++opens_;
  return true;
}

void SoundPlayer::play_requests(std::span<const std::int32_t> requests, bool sounds_on,
                                bool soft_setting) {
  sleep_if_silent();
  // The sleep check runs every tick, even when there are no requests.
  if (!output_.mixer || !sounds_on || sounds_.empty()) return;
  for (const std::int32_t number : requests) {
    const auto found = sounds_.find(static_cast<std::uint32_t>(number));
    if (found == sounds_.end() || !found->second) continue;

    if (asleep_) {
      if (!wake(soft_setting)) continue;
    } else if (shared_->broken.exchange(false)) {
      auto fresh = open_output(soft_setting, opener_, shared_);
      if (fresh) {
        // The old device stops before its mixer goes with the old output.
        output_.device.reset();
        output_ = std::move(*fresh);
        soft_cache_.clear();
        ++opens_;
      } else {
        shared_->broken.store(true);
      }
    }

    // Plain outputs mix the recording as it is, at 11,025 Hz.
    if (!output_.soft) {
      output_.mixer->add(found->second);
      continue;
    }
    // Each sound is resampled once and kept until the mixer changes.
    Samples& resampled = soft_cache_[found->first];
    if (!resampled) {
      resampled =
          std::make_shared<const std::vector<float>>(resample_soft(*found->second, output_.rate));
    }
    output_.mixer->play_soft(resampled);
  }
}

}  // namespace ot::audio
