#include "app/icon.h"

#include <array>
#include <cmath>

namespace ot {

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

using Pixels = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

void put(Pixels& p, int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= kIconSize || y >= kIconSize) return;
  const auto i = static_cast<std::size_t>((y * kIconSize + x) * 4);
  p[i] = c.r;
  p[i + 1] = c.g;
  p[i + 2] = c.b;
  p[i + 3] = c.a;
}

Pixels draw_icon() {
  Pixels p{};
  constexpr Rgba sky{120, 190, 240, 255}, sea{30, 90, 170, 255}, foam{220, 240, 255, 255},
      sand{243, 211, 121, 255}, trunk{130, 85, 40, 255}, leaf{40, 150, 60, 255},
      sun{255, 240, 150, 255}, rim{20, 50, 100, 255};
  const double c = (kIconSize - 1) / 2.0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const double d = std::hypot(x - c, y - c);
      if (d > 31.5) continue;  // round, transparent outside
      Rgba colour = y < 36 ? sky : sea;
      if (std::hypot(x - 47.0, y - 14.0) < 6.5) colour = sun;
      if (y >= 36 && (x + y * 3) % 11 == 0) colour = foam;
      // The island: a low mound on the horizon.
      const double mound = (x - 30.0) / 17.0;
      if (y >= 33 && y <= 41 && mound * mound + (y - 41.0) * (y - 41.0) / 64.0 <= 1.0) {
        colour = sand;
      }
      if (d > 29.5) colour = rim;
      put(p, x, y, colour);
    }
  }
  // The palm: a leaning trunk and five fronds.
  for (int y = 14; y <= 35; ++y) {
    const int x = 30 + (35 - y) / 5;
    put(p, x, y, trunk);
    put(p, x + 1, y, trunk);
  }
  const int top_x = 34, top_y = 14;
  const double fronds[] = {-2.8, -2.2, -1.6, -0.9, -0.3};
  for (const double angle : fronds) {
    for (int k = 0; k <= 12; ++k) {
      const double droop = 0.04 * k * k;
      const int x = top_x + static_cast<int>(std::lround(std::cos(angle) * k));
      const int y = top_y + static_cast<int>(std::lround(std::sin(angle) * k + droop));
      put(p, x, y, leaf);
      put(p, x, y + 1, leaf);
    }
  }
  return p;
}

}  // namespace

std::span<const std::uint8_t> icon_rgba() {
  static const Pixels pixels = draw_icon();
  return pixels;
}

}  // namespace ot
