// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of presenting by changes: the window always as a whole redraw would leave it.
#include "present/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frames.h"

namespace ot {
namespace {

using namespace frames;

// A step of the show: a few sprites drawn anywhere, some of them dithered in two colours (a
// dither pattern's pairing reaches past the sprite), some from the whole palette.
void draw_sprites(Indices& layer, std::uint32_t& state, int count) {
  for (int k = 0; k < count; ++k) {
    const int w = 1 + static_cast<int>(next_random(state) % 60);
    const int h = 1 + static_cast<int>(next_random(state) % 40);
    const int x0 = static_cast<int>(next_random(state) % static_cast<std::uint32_t>(kW - w + 1));
    const int y0 = static_cast<int>(next_random(state) % static_cast<std::uint32_t>(kH - h + 1));
    const auto a = static_cast<std::uint8_t>(16 + next_random(state) % 14);
    const auto b = static_cast<std::uint8_t>(16 + next_random(state) % 14);
    const std::uint32_t pattern = next_random(state) % 4;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        std::uint8_t v = static_cast<std::uint8_t>(next_random(state));
        if (pattern == 1) v = (x + y) % 2 != 0 ? a : b;
        if (pattern == 2) v = x % 2 != 0 ? a : b;
        if (pattern == 3) v = y % 2 != 0 ? a : b;
        layer[at(x, y)] = v;
      }
    }
  }
}

// Over random sequences of frames, at sizes with integer, fractional and shrinking scales and
// bars on either side, with and without dedither: the window always equals a whole colouring and
// scaling of the frame, and every pixel that changed lies in a rectangle that was returned.
TEST(PresentChanges, WindowAlwaysEqualsAWholeColourAndScale) {
  for (const bool dedither : {false, true}) {
    for (const auto& size :
         {std::pair{640, 480}, {1920, 1080}, {1000, 700}, {300, 1000}, {1366, 768}}) {
      // Captured below: no structured binding (clang 14).
      const int w = size.first, h = size.second;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (dedither ? " dedither" : ""));
      const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
      Presenter presenter, whole;
      Palette palette = test_palette();
      Indices layer = dithered_layer(9);
      Image window(n, 0xDEADBEEF), expected(n), image(kFramePixels);

      const auto check = [&](bool lost) {
        const Image before = window;
        const auto rects = presenter.present_changes(layer, palette, dedither, window, w, h, lost);
        whole.to_colour(layer, palette, dedither, image);
        whole.scale_into(image, expected, w, h);
        EXPECT_EQ(window, expected);
        for (std::size_t i = 0; i < n; ++i) {
          if (window[i] == before[i]) continue;
          const int x = static_cast<int>(i % static_cast<std::size_t>(w));
          const int y = static_cast<int>(i / static_cast<std::size_t>(w));
          EXPECT_TRUE(std::any_of(rects.begin(), rects.end(),
                                  [&](const WindowRect& r) {
                                    return x >= r.x && x < r.x + r.width && y >= r.y &&
                                           y < r.y + r.height;
                                  }))
              << x << "," << y;
        }
        return std::vector<WindowRect>(rects.begin(), rects.end());
      };
      const std::vector<WindowRect> all{{0, 0, w, h}};
      EXPECT_EQ(check(false), all);       // the first call writes it all
      EXPECT_TRUE(check(false).empty());  // nothing changed
      for (const auto& [x, y] : {std::pair{0, 0}, {639, 479}, {639, 0}, {0, 479}, {320, 240}}) {
        layer[at(x, y)] ^= 0x55;
        EXPECT_FALSE(check(false).empty());
      }
      std::uint32_t state = 77;
      for (int step = 0; step < 30; ++step) {
        draw_sprites(layer, state, static_cast<int>(next_random(state) % 4));
        const auto rects = check(false);
        std::int64_t area = 0;
        for (const WindowRect& r : rects) area += std::int64_t{r.width} * r.height;
        EXPECT_LT(area, std::int64_t{w} * h);
      }
      // Most of the picture changed, the palette changed, the buffer lost its content: all of it.
      std::transform(layer.begin(), layer.end(), layer.begin(),
                     [](std::uint8_t v) { return static_cast<std::uint8_t>(v ^ 1); });
      EXPECT_EQ(check(false), all);
      std::rotate(palette.colours.begin(), palette.colours.begin() + 3, palette.colours.end());
      EXPECT_EQ(check(false), all);
      std::fill(window.begin(), window.end(), 0u);
      EXPECT_EQ(check(true), all);
    }
  }
}

// With the rectangles the caller vouches for, only those are compared: a change inside one is
// shown as by a whole comparison, with or without dedither; a change outside all of them is not.
TEST(PresentChanges, ComparesOnlyWhereTheCallerSaysThePictureMayDiffer) {
  for (const bool dedither : {false, true}) {
    SCOPED_TRACE(dedither ? "dedither" : "plain");
    const int w = 1000, h = 700;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    Presenter presenter, whole;
    const Palette palette = test_palette();
    Indices layer = dithered_layer(5);
    Image window(n), expected(n), image(kFramePixels);
    static_cast<void>(presenter.present_changes(layer, palette, dedither, window, w, h, false));

    std::uint32_t state = 0x1234;
    for (int step = 0; step < 20; ++step) {
      draw_sprites(layer, state, 2);
      // Those sprites lie anywhere: all of the picture may differ.
      const std::vector<PictureRect> all{{0, 0, kW - 1, kH - 1}};
      static_cast<void>(presenter.present_changes(layer, palette, dedither, window, w, h, false,
                                                  std::span<const PictureRect>(all)));
      whole.to_colour(layer, palette, dedither, image);
      whole.scale_into(image, expected, w, h);
      ASSERT_EQ(window, expected);
    }
    const std::vector<PictureRect> rects{{100, 50, 139, 69}, {600, 400, 639, 479}};
    layer[at(120, 60)] ^= 0x21;
    layer[at(639, 479)] ^= 0x42;
    EXPECT_EQ(presenter
                  .present_changes(layer, palette, dedither, window, w, h, false,
                                   std::span<const PictureRect>(rects))
                  .size(),
              2u);
    whole.to_colour(layer, palette, dedither, image);
    whole.scale_into(image, expected, w, h);
    EXPECT_EQ(window, expected);
    const Image before = window;
    layer[at(300, 300)] ^= 0x11;
    EXPECT_TRUE(presenter
                    .present_changes(layer, palette, dedither, window, w, h, false,
                                     std::span<const PictureRect>(rects))
                    .empty());
    EXPECT_EQ(window, before);
  }
}

// Whether a present would write anything, answered without presenting: no while nothing
// differs inside the rectangles from what the last present showed; yes for a change inside one,
// another palette or dedither, and before anything was presented.
TEST(PresentChanges, ShowsAlreadyWhatTheLastPresentShowed) {
  const int w = 800, h = 600;
  Image window(std::size_t(w) * h);
  const Palette palette = test_palette();
  Palette other = palette;
  other.colours[7].r ^= 0x10;
  const std::vector<PictureRect> rects{{100, 50, 139, 69}, {630, 470, 700, 500}};
  Indices layer = dithered_layer(3);
  Presenter presenter;
  EXPECT_FALSE(presenter.shows_already(layer, palette, false, rects));
  EXPECT_TRUE(presenter.shown_layer().empty());
  static_cast<void>(presenter.present_changes(layer, palette, false, window, w, h, false));
  EXPECT_TRUE(std::equal(presenter.shown_layer().begin(), presenter.shown_layer().end(),
                         layer.begin(), layer.end()));

  EXPECT_TRUE(presenter.shows_already(layer, palette, false, rects));
  EXPECT_FALSE(presenter.shows_already(layer, other, false, rects));
  EXPECT_FALSE(presenter.shows_already(layer, palette, true, rects));
  Indices changed = layer;
  changed[at(300, 300)] ^= 0x11;  // outside: the caller vouches that it cannot differ there
  EXPECT_TRUE(presenter.shows_already(changed, palette, false, rects));
  changed[at(639, 479)] ^= 0x11;  // the corner, inside a rectangle that reaches past it
  EXPECT_FALSE(presenter.shows_already(changed, palette, false, rects));
  EXPECT_TRUE(std::equal(presenter.shown_layer().begin(), presenter.shown_layer().end(),
                         layer.begin(), layer.end()));  // asking changes nothing
}

}  // namespace
}  // namespace ot
