// SPDX-License-Identifier: GPL-3.0-or-later
// Frames for the presenter's tests: a palette whose rounding shows, and layers that look dithered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/images.h"

namespace ot::frames {

using Indices = std::vector<std::uint8_t>;
using Image = std::vector<std::uint32_t>;

constexpr int kW = 640;
constexpr int kH = 480;

inline std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Channels chosen so that sums of two entries are often odd: rounding shows.
inline Palette test_palette() {
  Palette p;
  for (std::size_t i = 0; i < 256; ++i) {
    p.colours[i] =
        Colour{static_cast<std::uint8_t>(i * 37 + 11), static_cast<std::uint8_t>(i * 91 + 4),
               static_cast<std::uint8_t>(i * 53 + 7)};
  }
  return p;
}

inline std::uint32_t rgb(const Palette& p, int index) {
  const Colour c = p.colours[static_cast<std::size_t>(index)];
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

inline std::uint32_t mean_up(const Palette& p, int a, int b) {
  const Colour x = p.colours[static_cast<std::size_t>(a)];
  const Colour y = p.colours[static_cast<std::size_t>(b)];
  const auto m = [](int u, int v) { return static_cast<std::uint32_t>((u + v + 1) / 2); };
  return m(x.r, y.r) << 16 | m(x.g, y.g) << 8 | m(x.b, y.b);
}

inline std::size_t at(int x, int y) {
  return static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x);
}

inline Indices flat_layer(std::uint8_t v) {
  return Indices(kFramePixels, v);
}

inline Indices random_layer(std::uint32_t seed, std::uint32_t colours) {
  Indices l(kFramePixels);
  for (auto& v : l) v = static_cast<std::uint8_t>(next_random(seed) % colours);
  return l;
}

// Bands of flat colour, checkerboards, horizontal and vertical stripes and noise, with a few
// stray pixels: roughly what a dithered frame looks like.
inline Indices dithered_layer(std::uint32_t seed) {
  Indices l(kFramePixels);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int band = (y / 37 + x / 91) % 5;
      const auto c = static_cast<std::uint8_t>(16 + (y / 37) % 7 * 2);
      std::uint8_t v = c;
      if (band == 1) v = static_cast<std::uint8_t>(c + (x + y) % 2);
      if (band == 2) v = static_cast<std::uint8_t>(c + x % 2);
      if (band == 3) v = static_cast<std::uint8_t>(c + y % 2);
      if (band == 4) v = static_cast<std::uint8_t>(c + next_random(seed) % 3);
      if (next_random(seed) % 50 == 0) v = static_cast<std::uint8_t>(next_random(seed));
      l[at(x, y)] = v;
    }
  }
  return l;
}

inline Image plain_lookup(const Indices& layer, const Palette& p) {
  Image out(kFramePixels);
  for (std::size_t i = 0; i < kFramePixels; ++i) out[i] = rgb(p, layer[i]);
  return out;
}

// The filter written straight from its rules: partner -1 means unpaired.
}  // namespace ot::frames
