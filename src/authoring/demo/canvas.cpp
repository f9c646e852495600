// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/demo/canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ot::authoring::demo {

namespace {

// 5 x 7 glyphs, one string of 35 cells each, '#' set.
struct Glyph {
  // The character the glyph draws.
  char c;
  // Seven rows of 5 cells, row after row; cell (row r, column c) is at r * 5 + c.
  std::string_view rows;
};

constexpr Glyph kFont[] = {
    {'A', ".###.#...##...#######...##...##...#"},
    {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."},
    {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"},
    {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"},
    {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."},
    {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
    {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##.#.##...##...##...#"},
    {'N', "#...###..##.#.##..###...##...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."},
    {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"},
    {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."},
    {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."},
    {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},
    {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."},
    {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."},
    {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"},
    {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."},
    {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."},
    {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."},
    {'9', ".###.#...##...#.####....#...#..##.."},
    {'.', "..............................##..."},
    {'!', "..#....#....#....#....#.........#.."},
    {'?', ".###.#...#....#...#...#.........#.."},
    {'-', "................###................"},
    {':', ".......##.....................##..."},
    {'\'', "..#....#...#......................."},
    {',', ".........................##...#..#."},
    {' ', "..................................."},
    // Lower case, for paths and sentences; capitals keep their own shapes.
    {'a', "...........###.....#.#####...#.####"},
    {'b', "#....#....#.##.##..##...##...#####."},
    {'c', "...........###.#....#....#...#.###."},
    {'d', "....#....#.##.##..###...##...#.####"},
    {'e', "...........###.#...#######.....###."},
    {'f', "..##..#..#.#...###...#....#....#..."},
    {'g', "......#####...##...#.####....#.###."},
    {'h', "#....#....#.##.##..##...##...##...#"},
    {'i', "..#........##....#....#....#...###."},
    {'j', "...#........##....#....#.#..#..##.."},
    {'k', "#....#....#..#.#.#..##...#.#..#..#."},
    {'l', ".##....#....#....#....#....#...###."},
    {'m', "..........##.#.#.#.##.#.##...##...#"},
    {'n', "..........#.##.##..##...##...##...#"},
    {'o', "...........###.#...##...##...#.###."},
    {'p', ".....####.#...##...#####.#....#...."},
    {'q', "......#####...##...#.####....#....#"},
    {'r', "..........#.##.##..##....#....#...."},
    {'s', "...........#####.....###.....#####."},
    {'t', ".#....#...###...#....#....#..#..##."},
    {'u', "..........#...##...##...##..##.##.#"},
    {'v', "..........#...##...##...#.#.#...#.."},
    {'w', "..........#...##...##.#.##.#.#.#.#."},
    {'x', "..........#...#.#.#...#...#.#.#...#"},
    {'y', ".....#...##...##...#.####....#.###."},
    {'z', "..........#####...#...#...#...#####"},
    {'/', "....#....#...#...#...#...#....#...."},
    {'~', "...........#...#.#.#...#..........."},
    {'_', "..............................#####"},
    {'(', "...#...#...#....#....#.....#.....#."},
    {')', ".#.....#.....#....#....#...#...#..."},
};

// Linear search. A character without a glyph gets nullptr; `text` leaves its room blank but still
// advances the pen.
const Glyph* glyph(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

}  // namespace

Canvas::Canvas(int width, int height, std::uint8_t fill) {
  // Negative sizes become 0, giving an empty canvas.
  frame_.width = static_cast<std::uint16_t>(std::max(width, 0));
  frame_.height = static_cast<std::uint16_t>(std::max(height, 0));
  frame_.pixels.assign(static_cast<std::size_t>(frame_.width) * frame_.height, fill);
}

std::uint8_t Canvas::at(int x, int y) const {
  // Reads outside the canvas give 0, the value `stamp` treats as transparent.
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  return frame_.pixels[static_cast<std::size_t>(y) * frame_.width + static_cast<std::size_t>(x)];
}

void Canvas::put(int x, int y, std::uint8_t colour) {
  // Writes outside the canvas are ignored, which lets every drawing call clip through `put`.
  if (x < 0 || y < 0 || x >= width() || y >= height()) return;
  frame_.pixels[static_cast<std::size_t>(y) * frame_.width + static_cast<std::size_t>(x)] = colour;
}

void Canvas::fill_rect(int x, int y, int w, int h, std::uint8_t colour) {
  // The rectangle is clipped to the canvas first. A zero or negative width or height draws
  // nothing.
  for (int r = std::max(y, 0); r < std::min(y + h, height()); ++r) {
    for (int c = std::max(x, 0); c < std::min(x + w, width()); ++c) put(c, r, colour);
  }
}

void Canvas::dither_rect(int x, int y, int w, int h, std::uint8_t a, std::uint8_t b) {
  for (int r = std::max(y, 0); r < std::min(y + h, height()); ++r) {
    // The checkerboard follows canvas coordinates, not the rectangle's, so patterns in
    // neighbouring rectangles line up.
    for (int c = std::max(x, 0); c < std::min(x + w, width()); ++c) put(c, r, (c + r) % 2 ? b : a);
  }
}

void Canvas::ellipse(int cx, int cy, int rx, int ry, std::uint8_t colour) {
  dither_ellipse(cx, cy, rx, ry, colour, colour);
}

void Canvas::dither_ellipse(int cx, int cy, int rx, int ry, std::uint8_t a, std::uint8_t b) {
  if (rx < 0 || ry < 0) return;
  // A zero radius is treated as 1 in the test. With rx 0 and ry 2 only x = 0 is tried and y*y <= 4
  // holds for y = -2..2, drawing a vertical line of 5 pixels.
  const long rx2 = std::max(1L, static_cast<long>(rx) * rx);
  const long ry2 = std::max(1L, static_cast<long>(ry) * ry);
  for (int y = -ry; y <= ry; ++y) {
    for (int x = -rx; x <= rx; ++x) {
      // Inside when x^2 / rx^2 + y^2 / ry^2 <= 1, in integers (with a little slack at the rim).
      if (static_cast<long>(x) * x * ry2 + static_cast<long>(y) * y * rx2 <= rx2 * ry2 + rx2 / 2) {
        // Parity of the canvas position, as in dither_rect. A negative odd sum gives -1, which
        // also picks `b`.
        put(cx + x, cy + y, (cx + x + cy + y) % 2 ? b : a);
      }
    }
  }
}

void Canvas::line(int x0, int y0, int x1, int y1, std::uint8_t colour, int thickness) {
  // Bresenham's line for every direction: `dy` is kept negative and `err` tracks the combined
  // error.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // A thickness x thickness square per step, centred on the point. Thickness 3 covers x0 - 1 to
    // x0 + 1; an even 4 reaches one more pixel right and down. Thickness 0 or less draws nothing.
    fill_rect(x0 - (thickness - 1) / 2, y0 - (thickness - 1) / 2, thickness, thickness, colour);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    // Both steps can happen in one iteration, giving a diagonal move.
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

namespace {

// A full stop takes half a letter's room, so that "~/.local" reads as one word.
int advance(char c) {
  // A glyph is 5 cells wide plus a gap of 1.
  return c == '.' ? 3 : 6;
}

}  // namespace

int Canvas::text_width(std::string_view s, int scale) {
  int cells = 0;
  for (const char c : s) cells += advance(c);
  // The gap after the last character is not counted: "AB" at scale 2 is 12 * 2 - 2 = 22, and "A."
  // is 9 * 2 - 2 = 16.
  return s.empty() ? 0 : cells * scale - scale;
}

int Canvas::text(int x, int y, std::string_view s, std::uint8_t colour, int scale) {
  int pen = x;
  for (const char c : s) {
    // Each '#' cell becomes a scale x scale block, clipped to the canvas.
    if (const Glyph* g = glyph(c)) {
      for (int r = 0; r < 7; ++r) {
        for (int col = 0; col < 5; ++col) {
          const std::size_t cell = static_cast<std::size_t>(r * 5 + col);
          // Guards glyph strings shorter than 35 cells.
          if (cell < g->rows.size() && g->rows[cell] == '#') {
            fill_rect(pen + col * scale, y + r * scale, scale, scale, colour);
          }
        }
      }
    }
    pen += advance(c) * scale;
  }
  // The width depends only on the text and scale, not on x or on which glyphs exist.
  return text_width(s, scale);
}

// Zero pixels are transparent. When mirrored, each row is read from its right end, flipping the
// picture left to right. The picture's pixels must hold width * height values; parts off the
// canvas are clipped by `put`.
void Canvas::stamp(const Frame& picture, int x, int y, bool mirrored) {
  for (int r = 0; r < picture.height; ++r) {
    for (int c = 0; c < picture.width; ++c) {
      const int source = mirrored ? picture.width - 1 - c : c;
      const std::uint8_t v = picture.pixels[static_cast<std::size_t>(r) * picture.width +
                                            static_cast<std::size_t>(source)];
      if (v != 0) put(x + c, y + r, v);
    }
  }
}

void Canvas::recolour(int x, int y, int w, int h, std::uint8_t from, std::uint8_t to) {
  // Only pixels exactly equal to `from` inside the clipped rectangle change.
  for (int r = std::max(y, 0); r < std::min(y + h, height()); ++r) {
    for (int c = std::max(x, 0); c < std::min(x + w, width()); ++c) {
      if (at(c, r) == from) put(c, r, to);
    }
  }
}

}  // namespace ot::authoring::demo
