// SPDX-License-Identifier: GPL-3.0-or-later
// A small raster for drawing the demo pictures in code: palette indices 0..15, everything
// clipped to the canvas, index 0 transparent when one canvas is stamped onto another.
#pragma once

#include <cstdint>
#include <string_view>

#include "authoring/image_writer.h"

namespace ot::authoring::demo {

class Canvas {
 public:
  Canvas(int width, int height, std::uint8_t fill = 0);

  int width() const { return frame_.width; }
  int height() const { return frame_.height; }
  std::uint8_t at(int x, int y) const;  // 0 outside

  void put(int x, int y, std::uint8_t colour);
  void fill_rect(int x, int y, int w, int h, std::uint8_t colour);
  // The ordered two-colour checkerboard of old 16-colour pictures: `a` where x + y is even.
  void dither_rect(int x, int y, int w, int h, std::uint8_t a, std::uint8_t b);
  // A filled ellipse in the box [cx - rx, cx + rx] x [cy - ry, cy + ry].
  void ellipse(int cx, int cy, int rx, int ry, std::uint8_t colour);
  void dither_ellipse(int cx, int cy, int rx, int ry, std::uint8_t a, std::uint8_t b);
  // Both end points drawn; `thickness` squares of that size along the line.
  void line(int x0, int y0, int x1, int y1, std::uint8_t colour, int thickness = 1);
  // Our own 5 x 7 pixel font (both cases, digits, space and a few signs), each pixel `scale`
  // square, letters 6 * scale apart. Returns the width written.
  int text(int x, int y, std::string_view s, std::uint8_t colour, int scale = 1);
  static int text_width(std::string_view s, int scale = 1);
  // Another picture on top; its 0 pixels leave this one as it is.
  void stamp(const Frame& picture, int x, int y, bool mirrored = false);
  // Pixels of colour `from` inside the rectangle become `to`.
  void recolour(int x, int y, int w, int h, std::uint8_t from, std::uint8_t to);

  const Frame& frame() const { return frame_; }
  Frame take() { return std::move(frame_); }

 private:
  Frame frame_;
};

}  // namespace ot::authoring::demo
