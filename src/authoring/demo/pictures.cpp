// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's palette, screens and backdrop sheets, drawn in code.
#include <cmath>
#include <string>

#include "authoring/demo/canvas.h"
#include "authoring/demo/demo.h"

namespace ot::authoring::demo {

namespace {

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
constexpr int kHorizon = 200;

// A small deterministic generator for scattering stars, sparkles and specks.
struct Scatter {
  std::uint32_t state;
  int below(int n) {
    state = state * 1103515245u + 12345u;
    return n <= 0 ? 0 : static_cast<int>((state >> 16) % static_cast<std::uint32_t>(n));
  }
};

// Sky from `top` colour down to the horizon, with checkerboard bands between the flat ones.
void day_sky(Canvas& c, std::uint8_t top, std::uint8_t low) {
  c.fill_rect(0, 0, kScreenW, 70, top);
  c.dither_rect(0, 70, kScreenW, 60, top, low);
  c.fill_rect(0, 130, kScreenW, kHorizon - 130, low);
}

void day_sea(Canvas& c) {
  c.dither_rect(0, kHorizon, kScreenW, 14, kShallows, kHaze);
  c.fill_rect(0, kHorizon + 14, kScreenW, 40, kShallows);
  c.dither_rect(0, kHorizon + 54, kScreenW, 70, kShallows, kSea);
  c.fill_rect(0, kHorizon + 124, kScreenW, 80, kSea);
  c.dither_rect(0, kHorizon + 204, kScreenW, 50, kSea, kDeepSea);
  c.fill_rect(0, kHorizon + 254, kScreenW, kScreenH - kHorizon - 254, kDeepSea);
}

// Short crests: more and longer towards the viewer.
void wave_crests(Canvas& c, std::uint32_t seed, int count) {
  Scatter s{seed};
  for (int i = 0; i < count; ++i) {
    const int y = kHorizon + 20 + s.below(kScreenH - kHorizon - 30);
    const int len = 4 + (y - kHorizon) / 14 + s.below(6);
    const int x = s.below(kScreenW);
    const std::uint8_t colour = y < kHorizon + 120 ? kWhite : kShallows;
    c.line(x, y, x + len, y, colour);
    c.line(x + 2, y - 1, x + len - 2, y - 1, colour);
  }
}

Frame ocean(int variant) {
  Canvas c(kScreenW, kScreenH);
  if (variant == 2) {
    day_sky(c, kHaze, kWhite);
  } else {
    day_sky(c, kSky, kHaze);
  }
  day_sea(c);
  if (variant == 0) {
    // A calm noon: the sun's glitter in a column of the sea.
    c.ellipse(520, 48, 16, 16, kGlint);
    Scatter s{7};
    for (int i = 0; i < 90; ++i) {
      const int y = kHorizon + 4 + s.below(110);
      const int x = 514 - (y - kHorizon) / 10 + s.below(12 + (y - kHorizon) / 5);
      c.line(x, y, x + 2 + s.below(3), y, kGlint);
    }
  } else if (variant == 1) {
    // A breezy day: crests everywhere and a far headland.
    c.dither_ellipse(90, kHorizon, 70, 12, kSea, kHaze);
    c.dither_ellipse(70, kHorizon, 30, 18, kSea, kHaze);
    day_sea(c);  // the sea in front of its foot
    wave_crests(c, 11, 260);
  } else {
    // A hazy morning: a pale sun low on the left, a few crests.
    c.dither_ellipse(120, 150, 22, 22, kGlint, kWhite);
    c.dither_rect(0, kHorizon - 6, kScreenW, 6, kWhite, kHaze);
    wave_crests(c, 23, 90);
  }
  return c.take();
}

Frame night() {
  Canvas c(kScreenW, kScreenH);
  // A faint glow over the horizon, the sea dark blue, darker towards us.
  c.fill_rect(0, 0, kScreenW, 140, kNight);
  c.dither_rect(0, 140, kScreenW, kHorizon - 140, kNight, kDeepSea);
  c.fill_rect(0, kHorizon, kScreenW, 90, kDeepSea);
  c.dither_rect(0, kHorizon + 90, kScreenW, 90, kDeepSea, kNight);
  c.fill_rect(0, kHorizon + 180, kScreenW, kScreenH - kHorizon - 180, kNight);
  c.fill_rect(0, kHorizon, kScreenW, 1, kSea);
  Scatter s{5};
  for (int i = 0; i < 140; ++i) c.put(s.below(kScreenW), s.below(kHorizon - 20), kGlint);
  for (int i = 0; i < 40; ++i) c.put(s.below(kScreenW), s.below(kHorizon - 40), kWhite);
  // The moon, a crescent cut by the night sky, and its path on the water.
  c.ellipse(120, 60, 18, 18, kWhite);
  c.ellipse(128, 54, 16, 16, kNight);
  for (int y = kHorizon + 4; y < kScreenH; y += 3) {
    const int half = 3 + (y - kHorizon) / 12;
    const int x = 112 + s.below(5) - 2;
    c.line(x - half / 2 + s.below(half / 2 + 1), y, x + s.below(half / 2 + 1), y, kWhite);
  }
  return c.take();
}

// Splits `text` into lines of at most `width` characters: at spaces (dropped) or after a "/", so
// that a long path breaks between its folders; a word longer than a line is cut. Line feeds
// start a new line.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view rest = text.substr(start, end - start);
    do {
      std::size_t cut = rest.size();
      if (cut > width) {
        cut = width;
        for (std::size_t i = width; i > 0; --i) {
          if (rest[i] == ' ') {
            cut = i;
            break;
          }
          if (rest[i - 1] == '/') {
            cut = i;
            break;
          }
        }
      }
      lines.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
      if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    } while (!rest.empty());
    start = end + 1;
  }
  return lines;
}

// The title picture shown while the show starts; `note` is written over the sea below the island.
Frame intro(std::string_view note) {
  Canvas c(kScreenW, kScreenH);
  day_sky(c, kSky, kHaze);
  day_sea(c);
  // A little island with a palm in the middle of the sea.
  c.ellipse(320, 332, 110, 24, kSand);
  for (int y = 332; y <= 356; ++y) {
    for (int x = 210; x <= 430; ++x) {
      if (c.at(x, y) == kSand && (x + y) % 2 == 1) c.put(x, y, kWetSand);
    }
  }
  c.line(336, 312, 344, 250, kWood, 5);
  c.line(344, 250, 350, 216, kWood, 4);
  for (int k = 0; k < 7; ++k) {
    const double a = 3.14159 * (0.05 + 0.15 * k);
    const int ex = 350 + static_cast<int>(std::lround(std::cos(a) * 56));
    const int ey = 216 - static_cast<int>(std::lround(std::sin(a) * 22)) + 18;
    c.line(350, 216, ex, ey, k % 2 ? kLeaf : kDarkLeaf, 3);
  }
  // The title, with a shadow.
  const std::string_view title = "OPEN TOBELUND";
  const int scale = 6;
  const int x = (kScreenW - Canvas::text_width(title, scale)) / 2;
  c.text(x + 4, 64 + 4, title, kDeepSea, scale);
  c.text(x, 64, title, kGlint, scale);
  const std::string_view line = "AN ISLAND SHOW OF OUR OWN";
  c.text((kScreenW - Canvas::text_width(line, 2)) / 2, 130, line, kWhite, 2);
  if (!note.empty()) {
    constexpr int kNoteScale = 2, kLineHeight = 20, kMargin = 16;
    const auto width =
        static_cast<std::size_t>((kScreenW - 2 * kMargin + kNoteScale) / (6 * kNoteScale));
    const std::vector<std::string> lines = wrap(note, width);
    int y = kScreenH - 8 - static_cast<int>(lines.size()) * kLineHeight;
    for (const std::string& text : lines) {
      const int tx = (kScreenW - Canvas::text_width(text, kNoteScale)) / 2;
      c.text(tx + 2, y + 2, text, kDeepSea, kNoteScale);
      c.text(tx, y, text, kGlint, kNoteScale);
      y += kLineHeight;
    }
  }
  return c.take();
}

// ---- BACKGRND.BMP

// The island: a sand dune with a wet rim, seen from the sea.
Frame island() {
  Canvas c(280, 52);
  c.ellipse(140, 48, 139, 44, kSand);
  for (int y = 0; y < 52; ++y) {
    for (int x = 0; x < 280; ++x) {
      if (c.at(x, y) != kSand) continue;
      if (y >= 44) {
        c.put(x, y, (x + y) % 2 ? kWetSand : kSand);
      } else if (y >= 40 && (x + y) % 2 == 0) {
        c.put(x, y, kWetSand);
      }
    }
  }
  c.fill_rect(0, 50, 280, 2, kClear);
  c.ellipse(140, 49, 132, 1, kWetSand);
  Scatter s{3};
  for (int i = 0; i < 60; ++i) {
    const int x = 20 + s.below(240), y = 14 + s.below(32);
    if (c.at(x, y) == kSand) c.put(x, y, kWetSand);
  }
  c.ellipse(70, 40, 5, 3, kWetSand);  // stones
  c.ellipse(222, 42, 4, 2, kWetSand);
  return c.take();
}

// Land that the low tide lays bare: a broad flat beach in front (1) and a sandbank (2).
Frame low_tide_beach() {
  Canvas c(380, 69);
  c.ellipse(190, 30, 188, 26, kSand);
  c.fill_rect(0, 0, 380, 8, kClear);
  for (int y = 8; y < 69; ++y) {
    for (int x = 0; x < 380; ++x) {
      if (c.at(x, y) == kSand && y > 34 && (x + y) % 2 == 0) c.put(x, y, kWetSand);
    }
  }
  c.ellipse(60, 30, 14, 4, kShallows);  // a tide pool
  return c.take();
}

Frame sandbank() {
  Canvas c(57, 30);
  c.ellipse(28, 18, 27, 10, kWetSand);
  c.dither_ellipse(28, 16, 22, 7, kSand, kWetSand);
  return c.take();
}

// Foam around the shore, in three phases that roll in and out.
Frame foam(int w, int h, int phase, std::uint32_t seed) {
  Canvas c(w, h);
  Scatter s{seed};
  const int shift = phase * 3;
  for (int row = 0; row < 3; ++row) {
    const int y = h - 6 - row * (h / 4) + (phase == 1 ? 1 : 0);
    for (int x = (row * 5 + shift) % 9; x < w - 2; x += 9) {
      const int len = 3 + s.below(4);
      c.line(x, y, std::min(x + len, w - 1), y, row == 0 ? kWhite : kShallows);
    }
  }
  c.line(2 + shift, h - 2, w - 3 - shift, h - 2, kShallows);
  return c.take();
}

Frame palm_trunk() {
  Canvas c(22, 145);
  for (int y = 0; y < 145; ++y) {
    // A gentle lean: the trunk bends to the left towards the top.
    const int centre = 13 - (144 - y) * (144 - y) / 4200;
    const int half = 3 + y / 48;
    c.fill_rect(centre - half, y, 2 * half + 1, 1, kWood);
    if (y % 9 == 0) c.fill_rect(centre - half, y, 2 * half + 1, 1, kWetSand);
    c.put(centre + half, y, kNight);
  }
  return c.take();
}

Frame palm_crown() {
  Canvas c(149, 70);
  const int cx = 88, cy = 26;  // the top of the trunk
  constexpr double kAngles[] = {0.15, 0.55, 1.0, 1.45, 1.85, 2.3, 2.75, 3.05, 3.9, 5.5};
  int k = 0;
  for (const double a : kAngles) {
    const double len = 48 + (k % 3) * 10;
    for (int i = 0; i <= 20; ++i) {
      const double t = i / 20.0;
      // Fronds rise and then droop under their own weight.
      const int x = cx + static_cast<int>(std::lround(std::cos(a) * len * t));
      const int y = cy - static_cast<int>(std::lround(std::sin(a) * len * t * 0.5)) +
                    static_cast<int>(std::lround(t * t * 26));
      const int thick = i < 16 ? 3 : 2;
      c.line(x, y, x, y + thick, k % 2 ? kLeaf : kDarkLeaf, 2);
    }
    ++k;
  }
  c.ellipse(cx - 3, cy + 4, 4, 4, kWood);  // coconuts
  c.ellipse(cx + 5, cy + 5, 4, 4, kWood);
  c.ellipse(cx + 1, cy + 9, 4, 4, kWetSand);
  return c.take();
}

Frame bushes() {
  Canvas c(104, 38);
  c.ellipse(22, 24, 20, 12, kDarkLeaf);
  c.ellipse(50, 20, 24, 16, kLeaf);
  c.ellipse(80, 25, 21, 11, kDarkLeaf);
  c.fill_rect(0, 30, 104, 8, kClear);
  c.dither_rect(4, 26, 96, 4, kLeaf, kDarkLeaf);
  c.fill_rect(0, 30, 104, 8, kClear);
  for (int x = 6; x < 100; x += 7) c.line(x, 30, x + 2, 21 + (x % 5), kLeaf);
  return c.take();
}

Frame cloud(int w, int h) {
  Canvas c(w, h);
  // A flat base and puffs on top of it, the biggest a little left of the middle.
  c.ellipse(w / 2, h - h / 4 - 1, w / 2 - 1, h / 4, kWhite);
  const int puffs = w < 60 ? 2 : w < 100 ? 3 : 4;
  for (int i = 0; i < puffs; ++i) {
    const int x = w * (2 * i + 1) / (2 * puffs);
    const int r = (i == puffs / 2 - (puffs > 2 ? 1 : 0)) ? h / 2 - 1 : h / 3;
    c.ellipse(x, h - r - h / 5, std::min(r + 2, w / (puffs + 1)), r, kWhite);
  }
  // A shaded underside, with the lighter side to the left: mirroring shows the wind.
  for (int y = h * 2 / 3; y < h; ++y) {
    for (int x = w / 3; x < w; ++x) {
      if (c.at(x, y) == kWhite && (x + y) % 2 == 0) c.put(x, y, kHaze);
    }
  }
  return c.take();
}

// Sea life: a gull skimming the far water (type 1), a dolphin's leap (type 2) and a turtle
// coming up for air close by (type 3).
Frame gull(int wing) {
  Canvas c(12, 6);
  const int tip = wing == 0 ? 0 : wing == 1 ? 2 : 4;
  c.line(0, tip, 5, 3, kWhite);
  c.line(6, 3, 11, tip, kWhite);
  c.put(5, 4, kNight);
  c.put(6, 4, kNight);
  return c.take();
}

Frame dolphin(int stage) {
  Canvas c(30, 24);
  if (stage == 0 || stage == 5) {  // a fin, or the splash where it went in
    if (stage == 0) {
      c.line(12, 22, 15, 16, kNight, 2);
      c.line(15, 16, 18, 22, kNight, 2);
    } else {
      c.ellipse(15, 21, 8, 2, kWhite);
      c.put(11, 17, kWhite);
      c.put(18, 16, kWhite);
    }
    return c.take();
  }
  // The body along an arc: rising, top, falling.
  const int lift = stage == 1 ? 8 : stage == 2 ? 14 : stage == 3 ? 10 : 4;
  const int tilt = stage == 1 ? -3 : stage == 2 ? 0 : stage == 3 ? 3 : 6;
  c.line(4, 22 - lift + tilt, 25, 22 - lift - tilt, kNight, 4);
  c.line(6, 22 - lift + tilt + 1, 24, 22 - lift - tilt + 1, kDeepSea, 2);
  c.put(24, 22 - lift - tilt, kWhite);
  if (stage == 1 || stage == 4) c.ellipse(stage == 1 ? 5 : 25, 22, 4, 1, kWhite);
  return c.take();
}

Frame turtle(int stage) {
  Canvas c(36, 18);
  const int rise = stage <= 3 ? stage * 3 : (7 - stage) * 3;
  if (rise > 0) {
    c.ellipse(16, 16 - rise / 2, 12, std::max(1, rise / 2), kDarkLeaf);
    c.dither_ellipse(16, 16 - rise / 2, 9, std::max(0, rise / 2 - 2), kLeaf, kDarkLeaf);
    if (rise >= 6) c.ellipse(30, 14 - rise / 2, 4, 3, kLeaf);  // the head
    if (rise >= 9) c.put(32, 13 - rise / 2, kNight);
  }
  c.ellipse(16, 17, 15, 0, kWhite);
  return c.take();
}

std::vector<Frame> backdrop_frames() {
  std::vector<Frame> f(48, Frame{1, 1, {0}});
  f[0] = island();
  f[1] = low_tide_beach();
  f[2] = sandbank();
  // Ripples at high tide (3..11) and at low tide (30..41): left, front, right (and the
  // sandbank's at low tide), three phases each.
  struct Ring {
    int first, w, h;
  };
  constexpr Ring kRings[] = {{3, 72, 29},   {6, 156, 25}, {9, 65, 32}, {30, 120, 48},
                             {33, 171, 28}, {36, 81, 48}, {39, 97, 29}};
  for (const Ring& r : kRings) {
    for (int p = 0; p < 3; ++p) {
      f[static_cast<std::size_t>(r.first + p)] =
          foam(r.w, r.h, p, static_cast<std::uint32_t>(r.first * 7 + p));
    }
  }
  f[12] = palm_crown();
  f[13] = palm_trunk();
  f[14] = bushes();
  f[15] = cloud(44, 14);
  f[16] = cloud(76, 22);
  f[17] = cloud(118, 32);
  for (int k = 0; k < 3; ++k) f[static_cast<std::size_t>(18 + k)] = gull(k);
  for (int k = 0; k < 6; ++k) f[static_cast<std::size_t>(22 + k)] = dolphin(k);
  for (int k = 0; k < 6; ++k) f[static_cast<std::size_t>(42 + k)] = turtle(k + 1);
  return f;
}

// ---- MRAFT.BMP: five stages, logs first, then a deck, a mast and a sail.
std::vector<Frame> raft_frames() {
  std::vector<Frame> frames;
  for (int stage = 1; stage <= 5; ++stage) {
    Canvas c(60, 36);
    const int logs = stage == 1 ? 2 : stage == 2 ? 4 : 6;
    for (int i = 0; i < logs; ++i) {
      const int y = 32 - i * 2;
      c.line(4 + i, y, 54 - i, y, i % 2 ? kWood : kWetSand, 2);
    }
    if (stage >= 3) {  // lashings
      c.line(12, 21, 12, 33, kSand);
      c.line(46, 21, 46, 33, kSand);
    }
    if (stage >= 4) c.line(30, 4, 30, 22, kWood, 2);  // the mast
    if (stage == 5) {
      for (int y = 6; y < 20; ++y) c.line(32, y, 32 + (y - 4) * 3 / 2, y, kWhite);
      c.put(30, 2, kRed);
      c.put(31, 2, kRed);
    }
    frames.push_back(c.take());
  }
  return frames;
}

// ---- HOLIDAY.BMP: a pumpkin (0), a spring clover (1), a gift (2), a string of lights (3).
std::vector<Frame> holiday_frames() {
  std::vector<Frame> f;
  {
    Canvas c(18, 16);
    c.ellipse(9, 9, 8, 6, kRed);
    c.recolour(0, 0, 18, 16, kRed, kRed);
    c.line(9, 1, 10, 3, kLeaf, 2);
    c.put(6, 8, kNight);
    c.put(12, 8, kNight);
    c.line(6, 12, 12, 12, kNight);
    f.push_back(c.take());
  }
  {
    Canvas c(16, 16);
    c.ellipse(5, 5, 3, 3, kLeaf);
    c.ellipse(11, 5, 3, 3, kLeaf);
    c.ellipse(8, 9, 3, 3, kLeaf);
    c.line(8, 10, 8, 15, kDarkLeaf);
    f.push_back(c.take());
  }
  {
    Canvas c(18, 16);
    c.fill_rect(1, 4, 16, 12, kRed);
    c.fill_rect(8, 4, 2, 12, kGlint);
    c.fill_rect(1, 8, 16, 2, kGlint);
    c.ellipse(6, 2, 3, 2, kGlint);
    c.ellipse(12, 2, 3, 2, kGlint);
    f.push_back(c.take());
  }
  {
    Canvas c(100, 24);
    for (int x = 0; x < 100; ++x) c.put(x, 4 + (x - 50) * (x - 50) / 160, kNight);
    constexpr std::uint8_t kBulbs[] = {kRed, kGlint, kShallows, kWhite};
    for (int i = 0; i < 12; ++i) {
      const int x = 4 + i * 8;
      c.ellipse(x, 6 + (x - 50) * (x - 50) / 160, 1, 2, kBulbs[i % 4]);
    }
    f.push_back(c.take());
  }
  return f;
}

}  // namespace

std::array<std::array<std::uint8_t, 3>, 16> palette_colours() {
  return {{{0, 0, 0},
           {4, 14, 34},
           {10, 26, 46},
           {22, 44, 52},
           {30, 44, 60},
           {44, 54, 62},
           {62, 62, 62},
           {60, 52, 30},
           {46, 36, 18},
           {30, 18, 8},
           {14, 42, 12},
           {6, 24, 8},
           {62, 44, 32},
           {56, 12, 10},
           {4, 6, 18},
           {63, 60, 40}}};
}

std::array<std::vector<std::uint8_t>, 3> sea_sprite_lists() {
  return {std::vector<std::uint8_t>{18, 19, 20, 19, 18, 19, 20, 19},
          std::vector<std::uint8_t>{22, 23, 24, 25, 26, 27},
          std::vector<std::uint8_t>{42, 43, 44, 45, 45, 46, 47}};
}

std::vector<ArchiveResource> picture_resources(std::string_view intro_note) {
  std::vector<std::array<std::uint8_t, 3>> entries(256, {0, 0, 0});
  const auto colours = palette_colours();
  std::copy(colours.begin(), colours.end(), entries.begin());
  std::vector<ArchiveResource> r;
  r.push_back({"ZEBOHUES.PAL", palette_resource(entries)});
  r.push_back({"INTRO.SCR", screen_resource(intro(intro_note))});
  for (int n = 0; n < 3; ++n) {
    // One ocean packed by run lengths, so both methods are in the data.
    r.push_back({"OCEAN0" + std::to_string(n) + ".SCR",
                 screen_resource(ocean(n), n == 1 ? Packing::RunLength : Packing::Lzw)});
  }
  r.push_back({"NIGHT.SCR", screen_resource(night())});
  r.push_back({"BACKGRND.BMP", bitmap_resource(backdrop_frames())});
  r.push_back({"MRAFT.BMP", bitmap_resource(raft_frames(), Packing::RunLength)});
  r.push_back({"HOLIDAY.BMP", bitmap_resource(holiday_frames())});
  r.push_back({"ZEBOWALK.BMP", bitmap_resource(walk_frames())});
  return r;
}

}  // namespace ot::authoring::demo
