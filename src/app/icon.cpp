// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon: the 64 x 64 picture drawn by code, the small sizes drawn by hand as pixel
// art, the large ones the 64 x 64 enlarged.
#include "app/icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace ot {

namespace {

// One pixel in the byte order of every array this file returns: red, green, blue, then alpha.
struct Rgba {
  std::uint8_t r, g, b, a;
};

// These colours are shared by draw_icon and, through kLetters, by the hand-drawn tables. A change
// here changes both.
constexpr Rgba kClear{0, 0, 0, 0}, kSky{120, 190, 240, 255}, kSea{30, 90, 170, 255},
    kFoam{220, 240, 255, 255}, kSand{243, 211, 121, 255}, kTrunk{130, 85, 40, 255},
    kLeaf{40, 150, 60, 255}, kSun{255, 240, 150, 255}, kRim{20, 50, 100, 255};

using Pixels = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

void put(Pixels& p, int x, int y, Rgba c) {
  // Points off the canvas are dropped, so frond and trunk points need no bounds check of their
  // own.
  if (x < 0 || y < 0 || x >= kIconSize || y >= kIconSize) return;
  // Each pixel is four bytes, row by row. For example, (2, 1) starts at byte (1 * 64 + 2) * 4 =
  // 264.
  const auto i = static_cast<std::size_t>((y * kIconSize + x) * 4);
  p[i] = c.r;
  p[i + 1] = c.g;
  p[i + 2] = c.b;
  p[i + 3] = c.a;
}

Pixels draw_icon() {
  // The array starts zeroed, so every pixel left unset stays kClear, which is fully transparent.
  Pixels p{};
  // The centre is 31.5, between the two middle pixels, which keeps the disc symmetric.
  const double c = (kIconSize - 1) / 2.0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const double d = std::hypot(x - c, y - c);
      if (d > 31.5) continue;  // round, transparent outside
      // Layers are tested in order and later ones overwrite earlier ones: sky or sea by row, then
      // sun, foam, island and finally rim.
      Rgba colour = y < 36 ? kSky : kSea;
      if (std::hypot(x - 47.0, y - 14.0) < 6.5) colour = kSun;
      // Foam falls on every eleventh pixel along a diagonal. In row 36, 3 * 36 = 108, so it lands
      // at x = 2, 13, 24, 35, 46 and 57.
      if (y >= 36 && (x + y * 3) % 11 == 0) colour = kFoam;
      // The island: a low mound on the horizon.
      const double mound = (x - 30.0) / 17.0;
      // This is the upper half of an ellipse centred at (30, 41), 17 pixels wide each side and 8
      // high. At row 41 it spans x = 13 to 47.
      if (y >= 33 && y <= 41 && mound * mound + (y - 41.0) * (y - 41.0) / 64.0 <= 1.0) {
        colour = kSand;
      }
      // The outermost two-pixel band, 29.5 < d ≤ 31.5, overrides everything inside it.
      if (d > 29.5) colour = kRim;
      put(p, x, y, colour);
    }
  }
  // The palm: a leaning trunk and five fronds.
  for (int y = 14; y <= 35; ++y) {
    // The integer division makes the trunk lean one pixel per five rows. It runs from x = 30 at
    // row 35 to x = 34 at row 14, where the fronds start.
    const int x = 30 + (35 - y) / 5;
    put(p, x, y, kTrunk);
    put(p, x + 1, y, kTrunk);
  }
  const int top_x = 34, top_y = 14;
  // The angles are in radians between -π and 0, and y grows downward, so every frond starts
  // upward. The first three lean left (negative cosine), the last two right.
  const double fronds[] = {-2.8, -2.2, -1.6, -0.9, -0.3};
  for (const double angle : fronds) {
    for (int k = 0; k <= 12; ++k) {
      // The droop grows with the square of the distance. At k = 12 it adds 5.76 rows, bending each
      // frond's tip down.
      const double droop = 0.04 * k * k;
      const int x = top_x + static_cast<int>(std::lround(std::cos(angle) * k));
      const int y = top_y + static_cast<int>(std::lround(std::sin(angle) * k + droop));
      put(p, x, y, kLeaf);
      // Each frond point is drawn two pixels tall so the fronds do not break up.
      put(p, x, y + 1, kLeaf);
    }
  }
  return p;
}

// The small sizes, drawn for their size: the 64 x 64 reduced would lose the trunk and the
// fronds or blur them. One letter a pixel: . clear, r rim, s sky, w sea, f foam, y sand,
// t trunk, l leaf, u sun.
// clang-format off
constexpr std::array<std::string_view, 16> kIcon16{
    "......rrrr......",
    "....rrssssrr....",
    "...rssssssuur...",
    "..rslllslluusr..",
    ".rslsslllsllssr.",
    ".rslssstsssslsr.",
    "rsssssstsssssssr",
    "rsssssstsssssssr",
    "rsssssytyysssssr",
    "rwwyyyyyyyyywwwr",
    ".rwwyyyyyyywwwr.",
    ".rwwwwwwwwwwwwr.",
    "..rwffwwwwffwr..",
    "...rwwwffwwwr...",
    "....rrwwwwrr....",
    "......rrrr......",
};

constexpr std::array<std::string_view, 32> kIcon32{
    ".............rrrrrr.............",
    "..........rrrssssssrrr..........",
    "........rrssssssssssssrr........",
    "......rrsssssssslssssssurr......",
    ".....rsssssssssssllsssuuuur.....",
    "....rsssssssllllslslllluuuur....",
    "...rsssssssllllslllslllluuuur...",
    "...rsssssslssssslllsssuuluuur...",
    "..rssssssslsssllsttllssuluussr..",
    "..rssssssssssllssttsllsssssssr..",
    ".rssssssssssslsssttsslssssssssr.",
    ".rssssssssssssssttssssssssssssr.",
    ".rssssssssssssssttssssssssssssr.",
    "rsssssssssssssssttsssssssssssssr",
    "rsssssssssssssssttsssssssssssssr",
    "rssssssssssssssttssssssssssssssr",
    "rssssssssssyyyyttyyysssssssssssr",
    "rsssssssyyyyyyyttyyyyyyssssssssr",
    "rwwwwwwyyyyyyyyyyyyyyyyyywwwwwwr",
    ".rwwwwwyyyyyyyyyyyyyyyyywwwwwwr.",
    ".rwwwwwwwyyyyyyyyyyyyywwwwwwwwr.",
    ".rwwffwwwwwwwwwwwwwwwwwwwwwwwwr.",
    "..rwwwwwwwwwwwwwwwwwwwwwwffwwr..",
    "..rwwwwwwwwwffwwwwwwwwwwwwwwwr..",
    "...rwwwwwwwwwwwwwwwwwwwwwwwwr...",
    "...rwwwwwwwwwwwwwwwwffwwwwwwr...",
    "....rwffwwwwwwwwwwwwwwwwwwwr....",
    ".....rwwwwwwwwwwwwwwwwwwwwr.....",
    "......rrwwwwwwwwwwwwwwwwrr......",
    "........rrwwwwffwwwwwwrr........",
    "..........rrrwwwwwwrrr..........",
    ".............rrrrrr.............",
};

constexpr std::array<std::string_view, 48> kIcon48{
    ".....................rrrrrr.....................",
    "................rrrrrrrrrrrrrrrr................",
    "..............rrrrrrrssssssrrrrrrr..............",
    "............rrrrssssssssllssssssrrrr............",
    "..........rrrrssssssssssllssssssssrrrr..........",
    ".........rrrsssssssssssssllsssssssuurrr.........",
    "........rrsssssssslllllssllssllllluuuurr........",
    ".......rrssssssslllllllssllssllllllluuurr.......",
    "......rrssssssssllsssssllllllssuuulluuuurr......",
    ".....rrssssssssllssssssllllllsuuuuulluuuurr.....",
    "....rrssssssssllsssssssllllllsuuuuuulluuusrr....",
    "....rrssssssssllsssssllssttsslluuuuulluuusrr....",
    "...rrssssssssslssssssllssttsslluuuuuuluusssrr...",
    "...rrsssssssssssssssllsssttssslluuuuuuuusssrr...",
    "..rrsssssssssssssssllssssttsssslluuuuuusssssrr..",
    "..rrsssssssssssssssllssssttssssllsuuusssssssrr..",
    ".rrsssssssssssssssslssssttsssssslssssssssssssrr.",
    ".rrsssssssssssssssssssssttsssssssssssssssssssrr.",
    ".rrsssssssssssssssssssssttsssssssssssssssssssrr.",
    ".rrsssssssssssssssssssssttsssssssssssssssssssrr.",
    ".rrsssssssssssssssssssssttsssssssssssssssssssrr.",
    "rrsssssssssssssssssssssttsssssssssssssssssssssrr",
    "rrsssssssssssssssssssssttsssssssssssssssssssssrr",
    "rrsssssssssssssssssssssttsssssssssssssssssssssrr",
    "rrssssssssssssssssssssyttsssssssssssssssssssssrr",
    "rrssssssssssssssyyyyyyyttyyyysssssssssssssssssrr",
    "rrsssssssssssyyyyyyyyyyttyyyyyyyssssssssssssssrr",
    ".rrwwwwwwwwwyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwwwrr.",
    ".rrwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwwrr.",
    ".rrwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwrr.",
    ".rrwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwrr.",
    ".rrwwwffwwyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwrr.",
    "..rrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwfffwwwwrr..",
    "..rrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrr..",
    "...rrwwwwwwwwwwwwffwwwwwwwwwwwwwwwwwwwwwwwwrr...",
    "...rrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrr...",
    "....rrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrr....",
    "....rrwwwwwwwwwwwwwwwwwwwwwwwfffwwwwwwwwwwrr....",
    ".....rrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrr.....",
    "......rrwffwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrr......",
    ".......rrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwfrr.......",
    "........rrwwwwwwwwwwwwwwwwwwwwwwwwwwwwrr........",
    ".........rrrwwwwwwwwfffwwwwwwwwwwwwwrrr.........",
    "..........rrrrwwwwwwwwwwwwwwwwwwwwrrrr..........",
    "............rrrrwwwwwwwwwwwwwwwwrrrr............",
    "..............rrrrrrrwwwwwwrrrrrrr..............",
    "................rrrrrrrrrrrrrrrr................",
    ".....................rrrrrr.....................",
};
// clang-format on

struct Letter {
  char letter;
  Rgba colour;
};

constexpr std::array<Letter, 9> kLetters{{{'.', kClear},
                                          {'r', kRim},
                                          {'s', kSky},
                                          {'w', kSea},
                                          {'f', kFoam},
                                          {'y', kSand},
                                          {'t', kTrunk},
                                          {'l', kLeaf},
                                          {'u', kSun}}};

// A plain scan of the nine entries. It returns nullptr for a letter outside the table.
constexpr const Letter* find_letter(char c) {
  for (const Letter& l : kLetters) {
    if (l.letter == c) return &l;
  }
  return nullptr;
}

template <std::size_t N>
constexpr bool well_formed(const std::array<std::string_view, N>& rows) {
  for (const std::string_view row : rows) {
    if (row.size() != N) return false;
    for (const char c : row) {
      if (find_letter(c) == nullptr) return false;
    }
  }
  return true;
}
// A mistyped letter or a short row stops the build instead of giving a broken icon.
static_assert(well_formed(kIcon16) && well_formed(kIcon32) && well_formed(kIcon48));

template <std::size_t N>
std::vector<std::uint8_t> from_letters(const std::array<std::string_view, N>& rows) {
  std::vector<std::uint8_t> out;
  out.reserve(N * N * 4);
  for (const std::string_view row : rows) {
    for (const char c : row) {
      const Rgba colour = find_letter(c)->colour;
      out.insert(out.end(), {colour.r, colour.g, colour.b, colour.a});
    }
  }
  return out;
}

// Each pixel of the 64 x 64 becomes a square of factor x factor: pixel art stays sharp.
std::vector<std::uint8_t> enlarged(int factor) {
  // The 64 x 64 picture is drawn once and then shared by every enlargement.
  const auto source = icon_rgba();
  const int size = kIconSize * factor;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) *
                                4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Integer division picks the source pixel. With factor 2, output (5, 3) reads source (2, 1),
      // which starts at byte 264.
      const auto from = static_cast<std::size_t>(((y / factor) * kIconSize + x / factor) * 4);
      std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  out.begin() + static_cast<std::ptrdiff_t>((y * size + x) * 4));
    }
  }
  return out;
}

}  // namespace

std::span<const std::uint8_t> icon_rgba() {
  // Drawn on the first call only; later calls return the same array.
  static const Pixels pixels = draw_icon();
  return pixels;
}

std::vector<std::uint8_t> icon_rgba(int size) {
  switch (size) {
    case 16:
      return from_letters(kIcon16);
    case 32:
      return from_letters(kIcon32);
    case 48:
      return from_letters(kIcon48);
    case kIconSize:
      // A copy of the drawn picture, so the caller owns its bytes.
      return {icon_rgba().begin(), icon_rgba().end()};
    case 2 * kIconSize:
    case 4 * kIconSize:
      // 128 gives factor 2 and 256 gives factor 4.
      return enlarged(size / kIconSize);
    default:
      // Any size outside kThemeIconSizes, 0 or 96 for example, gives an empty vector.
      return {};
  }
}

}  // namespace ot
