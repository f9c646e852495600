// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the colours: the plain lookup and the dedither, against the filter written from its
// rules.
#include "present/present.h"

#include "present/dedither.h"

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

// Checks the presenter's colouring, plain and dedithered, against reference_dedither. That filter,
// written from the rules, gives each pixel either its palette colour or, when it is paired with a
// partner index, the mean of the two colours rounded up. Partners come first from 2 x 2
// checkerboards, then from alternating runs along rows, then along columns, and the first partner
// set stays. The tests also run random and dithered layers through one reused Presenter with a
// rotated palette, and compare the incremental Dedither, fed random changed areas, with a whole
// pass.
Image reference_dedither(const Indices& layer, const Palette& pal) {
  // -1 means unpaired. set writes only to an unpaired pixel, so squares win over rows and rows win
  // over columns.
  std::vector<int> partner(kFramePixels, -1);
  const auto P = [&](int x, int y) { return int{layer[at(x, y)]}; };
  const auto set = [&](int x, int y, int b) {
    if (partner[at(x, y)] < 0) partner[at(x, y)] = b;
  };
  // Stopping at 478 and 638 keeps the neighbours x + 1 and y + 1 inside the 640 x 480 frame.
  for (int y = 0; y <= 478; ++y) {
    for (int x = 0; x <= 638; ++x) {
      const int a = P(x, y), b = P(x + 1, y);
      if (a != b && P(x, y + 1) == b && P(x + 1, y + 1) == a) {
        set(x, y, b);
        set(x + 1, y, a);
        set(x, y + 1, a);
        set(x + 1, y + 1, b);
      }
    }
  }
  // Splits a line of n pixels into runs in which each pixel differs from the one before it and
  // equals the one two back. An end pixel that equals its outer neighbour sits in a flat pair and
  // is left out. Only runs of four or more are paired, and a run's last pixel may start the next
  // run.
  const auto line = [](int n, auto Q, auto mark) {
    int start = 0, scan = 1;
    for (;;) {
      int pos = scan;
      while (pos < n && Q(pos) != Q(pos - 1) && (pos == 1 || Q(pos) == Q(pos - 2))) pos += 1;
      const int first = start + (start > 0 && Q(start) == Q(start - 1) ? 1 : 0);
      const int last = pos - (pos < n && Q(pos) == Q(pos - 1) ? 1 : 0);
      if (last - first >= 4 && last > first) {
        // The first pixel takes the next pixel's colour and the rest take the previous pixel's, so
        // 1 2 1 2 gets the partners 2 1 2 1.
        for (int k = first; k < last; ++k) mark(k, k == first ? Q(k + 1) : Q(k - 1));
      }
      if (pos >= n) return;
      start = pos - 1;
      scan = pos + 1;
    }
  };
  for (int y = 0; y < kH; ++y) {
    line(
        kW, [&](int i) { return P(i, y); }, [&](int i, int b) { set(i, y, b); });
  }
  // Columns come after rows, so a pixel that lies in both kinds of run keeps its row partner.
  for (int x = 0; x < kW; ++x) {
    line(
        kH, [&](int i) { return P(x, i); }, [&](int i, int b) { set(x, i, b); });
  }
  Image out(kFramePixels);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    out[i] = partner[i] < 0 ? rgb(pal, layer[i]) : mean_up(pal, layer[i], partner[i]);
  }
  return out;
}

Image colour(const Indices& layer, bool dedither) {
  // The output is prefilled with 0xDEADBEEF so that a pixel the presenter skips cannot pass as
  // coloured.
  Image out(kFramePixels, 0xDEADBEEF);
  Presenter().to_colour(layer, test_palette(), dedither, out);
  return out;
}

TEST(PresentColour, PlainLookupAndDeditherOffAgree) {
  const Palette pal = test_palette();
  const Indices layer = dithered_layer(7);
  const Image plain = colour(layer, false);
  EXPECT_EQ(plain, plain_lookup(layer, pal));
  EXPECT_EQ(to_colour(layer, pal, false), plain);
}

TEST(PresentColour, ShortInputIsBlackAndNothingOutsideIsTouched) {
  Presenter presenter;
  Image image(kFramePixels, 0xDEADBEEF);
  // A layer one pixel short turns the whole image black, even with dedither on. An output of only
  // 10 pixels is blackened too.
  presenter.to_colour(Indices(kFramePixels - 1, 3), test_palette(), true, image);
  EXPECT_EQ(image, Image(kFramePixels, 0));
  Image small(10, 0xDEADBEEF);
  presenter.to_colour(flat_layer(3), test_palette(), false, small);
  EXPECT_EQ(small, Image(10, 0));
}

TEST(PresentDedither, AlternatingRowsBecomeOneSolidColour) {
  Indices layer(kFramePixels);
  // Because 640 is even, 1 + i % 2 gives every row the same 1 2 1 2 sequence, one run across the
  // whole width.
  for (std::size_t i = 0; i < kFramePixels; ++i) layer[i] = static_cast<std::uint8_t>(1 + i % 2);
  Palette pal;
  pal.colours[1] = Colour{10, 21, 200};
  pal.colours[2] = Colour{13, 24, 101};
  Image out(kFramePixels);
  Presenter().to_colour(layer, pal, true, out);
  EXPECT_EQ(out, Image(kFramePixels, 0x0C1797));  // 23/2, 45/2, 301/2 rounded up
}

// One line of pixels set into a flat background of 9; `partners` gives the expected partner of
// each pixel of the pattern, -1 for unpaired.
struct LineCase {
  std::string name;
  bool vertical;
  // start is the index, along row 100 or column 100, at which the pattern begins.
  int start;
  std::vector<int> pattern;
  std::vector<int> partners;
};

TEST(PresentDedither, RunsAlongLines) {
  // Runs of three stay plain because four are needed. A start of 636 or 475 puts the pattern's
  // last pixel on the frame's last column or row.
  const std::vector<LineCase> cases = {
      {"three alternating keep their colours",
       false,
       10,
       {5, 5, 1, 2, 1, 7, 7},
       {-1, -1, -1, -1, -1, -1, -1}},
      {"four alternating pair", false, 10, {5, 5, 1, 2, 1, 2, 7, 7}, {-1, -1, 2, 1, 2, 1, -1, -1}},
      {"at the row start", false, 0, {1, 2, 1, 2}, {2, 1, 2, 1}},
      {"up to the row end", false, 636, {1, 2, 1, 2}, {2, 1, 2, 1}},
      {"flat pair end dropped", false, 20, {1, 1, 2, 1, 2, 1}, {-1, -1, 1, 2, 1, 2}},
      {"down a column", true, 300, {4, 1, 4, 1, 4}, {1, 4, 1, 4, 1}},
      {"to the column end", true, 475, {3, 4, 3, 4, 3}, {4, 3, 4, 3, 4}},
      {"three down a column keep", true, 0, {4, 1, 4}, {-1, -1, -1}},
  };
  const Palette pal = test_palette();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Indices layer = flat_layer(9);
    const int fixed = 100;
    const auto pos = [&](std::size_t k) {
      const int along = c.start + static_cast<int>(k);
      return c.vertical ? at(fixed, along) : at(along, fixed);
    };
    for (std::size_t k = 0; k < c.pattern.size(); ++k) {
      layer[pos(k)] = static_cast<std::uint8_t>(c.pattern[k]);
    }
    Image expected = plain_lookup(layer, pal);
    for (std::size_t k = 0; k < c.pattern.size(); ++k) {
      if (c.partners[k] >= 0) expected[pos(k)] = mean_up(pal, c.pattern[k], c.partners[k]);
    }
    EXPECT_EQ(colour(layer, true), expected);
    // The reference must meet the same expectation, so the written rules and the presenter are
    // checked against each other.
    EXPECT_EQ(reference_dedither(layer, pal), expected);
  }
}

TEST(PresentDedither, CheckerboardSquareAndFirstWriterWins) {
  const Palette pal = test_palette();
  Indices layer = flat_layer(9);
  // A lone 2 x 2 square: 1 2 over 2 1.
  layer[at(50, 10)] = 1;
  layer[at(51, 10)] = 2;
  layer[at(50, 11)] = 2;
  layer[at(51, 11)] = 1;
  // A square whose top-left pixel (20, 50) also ends the horizontal run 3 1 3 1: the square
  // paired it first, with 2.
  const int run[] = {3, 1, 3, 1, 2};
  // Row 50 gets 3 1 3 1 2 at x 17 to 21, and with (20, 51) and (21, 51) this closes the square at
  // (20, 50).
  for (int k = 0; k < 5; ++k) layer[at(17 + k, 50)] = static_cast<std::uint8_t>(run[k]);
  layer[at(20, 51)] = 2;
  layer[at(21, 51)] = 1;
  // (200, 200) starts both a horizontal run 1 3 1 3 and a vertical run 1 4 1 4: the row wins.
  for (int k = 0; k < 4; ++k) {
    layer[at(200 + k, 200)] = static_cast<std::uint8_t>(k % 2 ? 3 : 1);
    layer[at(200, 200 + k)] = static_cast<std::uint8_t>(k % 2 ? 4 : 1);
  }

  Image expected = plain_lookup(layer, pal);
  for (const auto& [x, y] :
       {std::pair{50, 10}, {51, 10}, {50, 11}, {51, 11}, {20, 50}, {21, 50}, {20, 51}, {21, 51}}) {
    expected[at(x, y)] = mean_up(pal, 1, 2);
  }
  // The run 3 1 3 1 still pairs x 17 to 19 with the mean of 1 and 3, while x 20 keeps its square
  // partner.
  for (int x = 17; x < 20; ++x) expected[at(x, 50)] = mean_up(pal, 1, 3);
  for (int x = 200; x < 204; ++x) expected[at(x, 200)] = mean_up(pal, 1, 3);
  for (int y = 201; y < 204; ++y) expected[at(200, y)] = mean_up(pal, 1, 4);

  EXPECT_EQ(colour(layer, true), expected);
  EXPECT_EQ(reference_dedither(layer, pal), expected);
}

TEST(PresentDedither, MatchesReferenceOnRandomAndDitheredLayers) {
  const Palette pal = test_palette();
  const std::vector<std::pair<std::string, Indices>> layers = {
      {"two colours", random_layer(1, 2)},   {"three colours", random_layer(2, 3)},
      {"all colours", random_layer(3, 256)}, {"dithered", dithered_layer(4)},
      {"dithered again", dithered_layer(5)},
  };
  Presenter presenter;  // one presenter throughout: nothing may leak from one call to the next
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, layer] : layers) {
      SCOPED_TRACE(name);
      Palette shifted = pal;
      // Round 0 keeps the palette and round 1 moves entry 5 to the front, so the same layers give
      // other colours.
      std::rotate(shifted.colours.begin(), shifted.colours.begin() + round * 5,
                  shifted.colours.end());
      Image out(kFramePixels);
      presenter.to_colour(layer, shifted, true, out);
      EXPECT_EQ(out, reference_dedither(layer, shifted));
    }
  }
}

// Again by changes, frame after frame, the corners first: the colours always those of a whole
// dedither, and every pixel whose colour changed inside a span reported as coloured.
TEST(PresentDedither, ByChangesMatchesWhole) {
  const ColourLookup lut = make_lookup(test_palette());
  Indices layer = dithered_layer(3);
  // by_changes carries its state and image across steps. whole recolours from scratch each step as
  // the reference.
  Dedither by_changes, whole;
  Image image(kFramePixels), expected(kFramePixels);
  by_changes.whole(layer.data(), lut, image.data());
  RowSpans coloured;
  std::uint32_t state = 0x1234;
  for (int step = 0; step < 20; ++step) {
    SCOPED_TRACE(step);
    std::vector<Area> areas;
    if (step == 0) {
      // Areas are {x0, x1, y0, y1} with inclusive ends, and step 0 touches the four corners.
      areas = {{0, 5, 0, 3}, {634, 639, 0, 4}, {0, 6, 474, 479}, {630, 639, 470, 479}};
    } else {
      // k starts at 0, 1 or 2, so each step changes one to three areas.
      for (std::uint32_t k = next_random(state) % 3; k < 3; ++k) {
        const std::size_t w = 1 + next_random(state) % 50, h = 1 + next_random(state) % 30;
        // x0 keeps the area inside the frame. For example, with w of 50, x0 ranges from 0 to 590.
        const std::size_t x0 = next_random(state) % (kW - w + 1);
        const std::size_t y0 = next_random(state) % (kH - h + 1);
        areas.push_back({x0, x0 + w - 1, y0, y0 + h - 1});
      }
    }
    for (const Area& a : areas) {
      // Each area becomes either a checkerboard of c and c + 1, with c from 16 to 29, or noise of
      // indices 0 to 3.
      const auto c = static_cast<std::uint8_t>(16 + next_random(state) % 14);
      const bool noise = next_random(state) % 2 == 0;
      for (std::size_t y = a.y0; y <= a.y1; ++y) {
        for (std::size_t x = a.x0; x <= a.x1; ++x) {
          layer[y * kW + x] = noise ? static_cast<std::uint8_t>(next_random(state) % 4)
                                    : static_cast<std::uint8_t>(c + (x + y) % 2);
        }
      }
    }
    const Image before = image;
    by_changes.changes(layer.data(), lut, areas, image.data(), coloured);
    whole.whole(layer.data(), lut, expected.data());
    ASSERT_EQ(image, expected);
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      // A span runs from x0 up to but not including x1. Every pixel whose colour changed, inside
      // an area or not, must lie in its row's span.
      const RowSpan span = coloured[i / kW];
      if (image[i] != before[i]) {
        ASSERT_TRUE(i % kW >= span.x0 && i % kW < span.x1) << i % kW << "," << i / kW;
      }
    }
  }
}

}  // namespace
}  // namespace ot
