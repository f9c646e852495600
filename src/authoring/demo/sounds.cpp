// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's sound effects, synthesised: 8-bit unsigned mono at 11,025 samples a second.
#include <algorithm>
#include <cmath>
#include <string>

#include "authoring/demo/demo.h"

namespace ot::authoring::demo {

namespace {

// Every sample index converts to seconds through this rate, so 0.6 s becomes 6615 samples and the
// 4 ms attack in glide becomes about 44 samples.
constexpr double kRate = 11025.0;
constexpr double kTau = 6.283185307179586;

// A linear congruential generator; each sound seeds its own instance with a fixed value, so the
// noise comes out the same on every run.
struct Noise {
  std::uint32_t state;
  double next() {  // -1 .. 1
    state = state * 1664525u + 1013904223u;
    // The top 24 bits run from 0 to 16777215, and dividing by 8388607.5 maps them onto 0..2, so
    // subtracting 1 gives -1..1 inclusive.
    return static_cast<double>(state >> 8) / 8388607.5 - 1.0;
  }
};

std::vector<std::uint8_t> to_bytes(const std::vector<double>& wave) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(wave.size());
  for (const double v : wave) {
    // Scaling by 110 around 128 leaves headroom: +1 becomes 238 and -1 becomes 18, while louder
    // mixes such as the boosted splash are clamped to 0..255.
    bytes.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(128 + v * 110), 0L, 255L)));
  }
  return bytes;
}

std::vector<double> silence(double seconds) {
  return std::vector<double>(static_cast<std::size_t>(seconds * kRate), 0.0);
}

// A tone whose frequency glides from f0 to f1, with an attack and an exponential decay.
void glide(std::vector<double>& out, double start, double seconds, double f0, double f1,
           double level, double decay, double harmonics = 0) {
  double phase = 0;
  const auto first = static_cast<std::size_t>(start * kRate);
  const auto count = static_cast<std::size_t>(seconds * kRate);
  // Growing rather than replacing the buffer lets later calls overlap or extend earlier ones; the
  // new space is zero and the += below mixes into it.
  if (out.size() < first + count) out.resize(first + count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = f0 + (f1 - f0) * t / seconds;
    // Phase is accumulated from the instantaneous frequency rather than taken as sin(kTau*f*t),
    // which on a linear sweep would reach twice the intended end frequency.
    phase += kTau * f / kRate;
    const double attack = std::min(1.0, t / 0.004);
    const double env = attack * std::exp(-decay * t);
    // A nonzero harmonics value adds the octave at half of that weight.
    out[first + i] += level * env * (std::sin(phase) + harmonics * std::sin(2 * phase) / 2);
  }
}

std::vector<double> splash() {
  std::vector<double> out = silence(0.6);
  Noise n{77};
  double low = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A one-pole low-pass whose coefficient falls from 0.5 at the start to 0.26 at 0.6 s, so high
    // noise fades out.
    low += (n.next() - low) * (0.5 - 0.4 * t);  // darker as it settles
    out[i] = low * std::exp(-5 * t) * 1.6;
  }
  return out;
}

std::vector<double> whistle() {
  std::vector<double> out;
  // The second glide starts at 0.3 s, leaving a 0.02 s gap, and the buffer grows to 0.7 s.
  glide(out, 0, 0.28, 1300, 2100, 0.7, 2);
  glide(out, 0.3, 0.4, 2100, 1200, 0.7, 3);
  return out;
}

std::vector<double> chime() {
  std::vector<double> out;
  // Three partials at 1, 1.5 and 3 times 880 Hz, with levels summing to 0.87.
  for (const auto& [f, level] : {std::pair{880.0, 0.5}, {1320.0, 0.25}, {2640.0, 0.12}}) {
    glide(out, 0, 1.2, f, f, level, 3);
  }
  return out;
}

std::vector<double> knock() {
  std::vector<double> out;
  glide(out, 0, 0.12, 190, 110, 0.9, 30, 0.6);
  Noise n{5};
  // About 8 ms of noise fading linearly to zero; the first glide has already sized out to 1323
  // samples, so these 90 writes fit.
  for (std::size_t i = 0; i < 90; ++i) out[i] += n.next() * 0.4 * (1 - static_cast<double>(i) / 90);
  return out;
}

std::vector<double> tweet() {
  std::vector<double> out;
  glide(out, 0, 0.08, 2600, 3900, 0.6, 8);
  glide(out, 0.12, 0.1, 2800, 4200, 0.6, 8);
  return out;
}

std::vector<double> snore() {
  std::vector<double> out = silence(1.0);
  Noise n{19};
  double low = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A much heavier low-pass than the splash's, leaving a dull rumble.
    low += (n.next() - low) * 0.08;
    // A 70 Hz amplitude modulation swinging between 0 and 1.
    const double rumble = std::sin(kTau * 70 * t) * 0.5 + 0.5;
    const double breath = std::sin(3.14159 * t);  // in, then out
    out[i] = (low * 2.5 + 0.2 * std::sin(kTau * 95 * t)) * rumble * breath;
  }
  return out;
}

std::vector<double> bubble() {
  std::vector<double> out;
  // Four 70 ms blips spaced 90 ms apart, each pitched higher; the last (k = 3) glides from 740 to
  // 1180 Hz.
  for (int k = 0; k < 4; ++k) glide(out, k * 0.09, 0.07, 380 + k * 120, 700 + k * 160, 0.6, 20);
  return out;
}

std::vector<double> bonk() {
  std::vector<double> out;
  glide(out, 0, 0.25, 620, 210, 0.9, 12, 0.4);
  return out;
}

std::vector<double> fanfare() {
  std::vector<double> out;
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int k = 0; k < 4; ++k) {
    // The top note is held 0.7 s with a slower decay, so the buffer ends at 0.51 + 0.7 = 1.21 s.
    const double length = k == 3 ? 0.7 : 0.16;
    glide(out, k * 0.17, length, notes[k], notes[k], 0.45, k == 3 ? 2.5 : 6, 0.8);
  }
  return out;
}

}  // namespace

std::vector<NamedSound> sounds() {
  const std::pair<int, std::vector<double>> made[] = {
      {kSoundSplash, splash()}, {kSoundWhistle, whistle()}, {kSoundChime, chime()},
      {kSoundKnock, knock()},   {kSoundTweet, tweet()},     {kSoundSnore, snore()},
      {kSoundBubble, bubble()}, {kSoundBonk, bonk()},       {kSoundFanfare, fanfare()}};
  std::vector<NamedSound> out;
  for (const auto& [number, wave] : made) {
    // Each sound is named "WAVESFX" followed by its number in decimal.
    out.push_back({"WAVESFX" + std::to_string(number), wave_sound(to_bytes(wave))});
  }
  return out;
}

}  // namespace ot::authoring::demo
