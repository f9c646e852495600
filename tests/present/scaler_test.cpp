// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the scaler: bars, soft steps, and every window pixel against a scaler without tables.
#include "present/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frames.h"

namespace ot {
namespace {

using namespace frames;

// Mixes two 0x00RRGGBB pixels w/256 of the way from p to q. Red and blue share one multiply: each
// lane sums to at most 255 * 256, below 65,536, so nothing spills between lanes; the top byte is
// dropped. Example: p = 0x204060, q = 0, w = 64 gives 0x183048.
std::uint32_t reference_blend(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  const std::uint32_t rb = (((p & 0xFF00FFu) * (256 - w) + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((p & 0xFF00u) * (256 - w) + (q & 0xFF00u) * w) >> 8) & 0xFF00u;
  return rb | g;
}

// One output pixel's source: index t, neighbour u, and the weight in 256ths towards u.
struct Tap {
  int t, u, w;
};

// o is the output centre in source units, f its fraction within source pixel t. The neighbour is
// the nearer side, and blending reaches at most half an output pixel from the boundary: weight
// (0.5 - distance * s) clamped to 0..0.5. At s = 1.25, i = 1 gives o = 1.2, u = 0, w = (0.5 -
// 0.25) * 256 = 64; i = 2 gives o = 2.0, u = 1, w = 128.
Tap reference_tap(int i, double s, int size) {
  const double o = (i + 0.5) / s;
  int t = o < 0 ? 0 : static_cast<int>(o);
  int u = 0;
  double distance = 0;
  if (t < size - 1) {
    const double f = o - t;
    if (f < 0.5) {
      // At the first source pixel the neighbour is the pixel itself.
      u = t == 0 ? 0 : t - 1;
      distance = f;
    } else {
      u = t + 1;
      distance = 1 - f;
    }
  } else {
    // At or past the last pixel t stays on it; only its left half blends, with the one before.
    t = size - 1;
    const double f = o - (size - 1);
    if (f < 0.5) {
      u = size - 2;
      distance = f;
    } else {
      u = size - 1;
      distance = 1 - f;
    }
  }
  return {t, u, static_cast<int>(std::clamp(0.5 - distance * s, 0.0, 0.5) * 256)};
}

// The scaler without tables or caches: every window pixel computed on its own.
Image reference_scale(const Image& image, int width, int height) {
  Image out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // The smaller ratio keeps the whole picture inside the window; the scaled size is truncated.
  const double s = std::min(width / 640.0, height / 480.0);
  const int sw = std::max(0, static_cast<int>(640 * s));
  const int sh = std::max(0, static_cast<int>(480 * s));
  // A picture that rounds to no column or row leaves the window black.
  if (sw == 0 || sh == 0) return out;
  // Bars split the leftover, the odd pixel going right or down; at 1920 x 1080, s = 2.25, sw =
  // 1440 and left = 240.
  const int top = (height - sh) >> 1, left = (width - sw) >> 1;
  std::vector<Tap> cols, rows;
  for (int i = 0; i < sw; ++i) cols.push_back(reference_tap(i, s, 640));
  for (int j = 0; j < sh; ++j) rows.push_back(reference_tap(j, s, 480));
  // Horizontal pass for one source row; the vertical blend then mixes two such rows.
  const auto across = [&](int r, int i) {
    const Tap c = cols[static_cast<std::size_t>(i)];
    const std::uint32_t p = image[at(c.t, r)];
    return c.w > 0 ? reference_blend(p, image[at(c.u, r)], static_cast<std::uint32_t>(c.w)) : p;
  };
  for (int j = 0; j < sh; ++j) {
    const Tap r = rows[static_cast<std::size_t>(j)];
    for (int i = 0; i < sw; ++i) {
      std::uint32_t v = across(r.t, i);
      if (r.w > 0) v = reference_blend(v, across(r.u, i), static_cast<std::uint32_t>(r.w));
      out[static_cast<std::size_t>(top + j) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(left + i)] = v;
    }
  }
  return out;
}

Image varied_image() {
  Image image(kFramePixels);
  std::uint32_t seed = 0x1234;
  for (auto& v : image) v = next_random(seed) & 0xFFFFFF;
  return image;
}

// The 0xDEADBEEF fill shows any pixel left unwritten; each call uses a fresh Presenter.
Image scale(const Image& image, int width, int height, std::size_t span) {
  Image window(span, 0xDEADBEEF);
  Presenter().scale_into(image, window, width, height);
  return window;
}

Image scale(const Image& image, int width, int height) {
  return scale(image, width, height,
               static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

TEST(PresentScale, DoubleSizeRepeatsEveryPixel) {
  const Image image = varied_image();
  const Image out = scale(image, 1280, 960);
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      ASSERT_EQ(out[static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)],
                image[at(x / 2, y / 2)])
          << x << "," << y;
    }
  }
}

TEST(PresentScale, WideWindowGetsBarsLeftAndRight) {
  const Image image(kFramePixels, 0x00808080);
  const Image out = scale(image, 1920, 1080);
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      // s = min(3, 2.25) = 2.25 gives a 1440-wide picture between 240-pixel bars; uniform grey
      // makes every blend the same grey.
      const bool bar = x < 240 || x >= 1680;
      ASSERT_EQ(out[static_cast<std::size_t>(y) * 1920 + static_cast<std::size_t>(x)],
                bar ? 0u : 0x00808080u)
          << x << "," << y;
    }
  }
}

TEST(PresentScale, NothingToDrawIsAllBlack) {
  struct Case {
    int width, height;
    std::size_t span;
  };
  const Image image = varied_image();
  // Each case draws nothing: 1 x 1 and 1 x 1000 scale by 1/640, giving 0.75 rows; zero or negative
  // sizes give s <= 0; the last two spans are shorter than width times height. The whole span,
  // filler included, is expected black.
  for (const Case c : {Case{1, 1, 1},
                       {1, 1000, 1000},
                       {800, 0, 16},
                       {0, 600, 16},
                       {0, 0, 0},
                       {-640, -480, 16},
                       {800, 600, 100},
                       {2, 2, 3}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(scale(image, c.width, c.height, c.span), Image(c.span, 0));
  }
  // A short image draws nothing either.
  EXPECT_EQ(scale(Image(100, 0x123456), 640, 480), Image(kFramePixels, 0));
}

TEST(PresentScale, OnlyTheWindowPartOfALongerSpanIsWritten) {
  const Image out = scale(varied_image(), 64, 48, 64 * 48 + 5);
  // Only width times height pixels are written; the five beyond keep the filler.
  EXPECT_EQ(Image(out.end() - 5, out.end()), Image(5, 0xDEADBEEF));
}

// At 800 x 600 (s = 1.25) output column 1 takes source 1 softened by a quarter towards source 0,
// and column 2 is the even mix of sources 2 and 1; rows the same way.
TEST(PresentScale, FractionalScaleSoftensSteps) {
  const std::uint32_t c0 = 0x000000, c1 = 0x204060, c2 = 0xC08040;
  // Column 1 is c1 at weight 64 towards c0: 0x20, 0x40, 0x60 times 192/256 give 0x18, 0x30, 0x48.
  // Column 2 mixes c2 and c1 at 128: means 0x70, 0x60, 0x50. Columns 3 and 4 mix c2 with c2 or
  // have weight 0.
  const std::uint32_t expected[] = {c0, 0x183048, 0x706050, c2, c2};
  Image by_column(kFramePixels, c2), by_row(kFramePixels, c2);
  for (int y = 0; y < kH; ++y) {
    by_column[at(0, y)] = c0;
    by_column[at(1, y)] = c1;
  }
  for (int x = 0; x < kW; ++x) {
    by_row[at(x, 0)] = c0;
    by_row[at(x, 1)] = c1;
  }
  const Image across = scale(by_column, 800, 600);
  const Image down = scale(by_row, 800, 600);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // Reading along row 300 and down column 400 isolates each direction's step.
    EXPECT_EQ(across[300 * 800 + k], expected[k]);
    EXPECT_EQ(down[k * 800 + 400], expected[k]);
  }
}

TEST(PresentScale, MatchesReferenceForManySizes) {
  const Image image = varied_image();
  Presenter presenter;  // reused, so tables and row cache carry over between sizes
  for (const auto& [w, h] : {std::pair{1, 1},
                             {2, 2},
                             {639, 479},
                             {640, 480},
                             {641, 481},
                             {800, 600},
                             {1000, 300},
                             {300, 1000},
                             {1366, 768},
                             {1920, 1080},
                             {320, 240},
                             {97, 1013},
                             {1280, 960},
                             {2000, 1500},
                             {2401, 1803},  // large enough to be written past the caches
                             {640, 480}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Image window(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xDEADBEEF);
    presenter.scale_into(image, window, w, h);
    const Image expected = reference_scale(image, w, h);
    // Sizes must match before the loop indexes expected.
    ASSERT_EQ(window.size(), expected.size());
    std::size_t mismatches = 0;
    // Reporting stops after five mismatches so one wrong size does not flood the log.
    for (std::size_t i = 0; i < window.size() && mismatches < 5; ++i) {
      if (window[i] != expected[i]) {
        ++mismatches;
        ADD_FAILURE() << "pixel " << i % static_cast<std::size_t>(w) << ","
                      << i / static_cast<std::size_t>(w) << ": " << std::hex << window[i]
                      << " != " << expected[i];
      }
    }
  }
}

}  // namespace
}  // namespace ot
