// SPDX-License-Identifier: GPL-3.0-or-later
// A generator whose next draws are known, for tests that count or steer random draws.
#pragma once

#include <array>
#include <cstdint>

#include "engine/rng.h"

namespace ot::test {

// The next 55 draws all return `value`: each draw adds s[a] = value to a zero word.
inline RandomGenerator constant_rng(std::uint16_t value) {
  std::array<std::uint16_t, 56> words{};
  words[0] = value;
  return RandomGenerator(words, 0, 1);
}

// Draws made since constant_rng (each draw moves position a by one).
inline int draws(const RandomGenerator& rng) {
  return rng.a();
}

}  // namespace ot::test
