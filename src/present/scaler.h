// SPDX-License-Identifier: GPL-3.0-or-later
// The scaler: the picture's place in a window, its sampling tables, and the rows it writes (with
// stores that bypass the caches when the window is larger than they are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "present/area.h"

namespace ot {

// Its tables are built once per window size; apart from them it holds only scratch rows.
class Scaler {
 public:
  // Where an output column (or row) samples the frame: source t, softened towards u by w.
  struct Sample {
    std::uint32_t t = 0;
    std::uint32_t u = 0;
    std::uint32_t w = 0;
  };

  // As Presenter::scale_into.
  void scale_into(std::span<const std::uint32_t> image, std::span<std::uint32_t> window, int width,
                  int height);

  // Places the picture in a window of a positive width and height; false when it has no room.
  bool fit(int width, int height);

  // After fit: the picture's top-left corner in the window.
  [[nodiscard]] std::size_t left() const { return left_; }
  [[nodiscard]] std::size_t top() const { return top_; }

  // After fit: the picture columns and rows that sample any pixel of a frame area; empty
  // (x0 > x1) when none does at this size.
  [[nodiscard]] Area picture_area(const Area& frame) const;

  // After fit: picture columns x0..x1 of rows y0..y1 of the 640 x 480 image into a window of
  // width ww.
  void write_area(const std::uint32_t* image, std::uint32_t* window, std::size_t ww,
                  const Area& picture);

 private:
  struct Reach {
    std::size_t first;
    std::size_t last;
  };

  void scale_row(const std::uint32_t* src, std::uint32_t* dst, std::size_t i0, std::size_t i1);
  void write_rows(const std::uint32_t* image, std::uint32_t* out, std::size_t ww, std::size_t j0,
                  std::size_t j1, std::size_t i0, std::size_t i1, bool stream, bool bars);

  // A source row is widened first: its 640 pixels, then at 640 + x the blend of pixels x and
  // x + 1 with the weights of the blended column at that boundary. Each output column shows one
  // pixel of the widened row (`column_from_`). Weights are byte by byte: blue, green, red, and 0
  // for the top byte, which a blend clears.
  std::vector<std::uint16_t> column_from_;
  std::vector<std::uint16_t> boundary_keep_, boundary_take_;
  std::vector<std::uint32_t> widened_;
  std::vector<std::uint8_t> colour_bytes_;  // 0xFF for blue, green and red, 0 for the top byte
  std::vector<Sample> rows_;
  // The geometry above is for this window size; sw_ = 0 when the picture has no room in it.
  int geometry_width_ = -1;
  int geometry_height_ = -1;
  std::size_t sw_ = 0, sh_ = 0, top_ = 0, left_ = 0;
  // For each source column and row, the first and last output column or row that shows it.
  std::vector<Reach> column_reach_, row_reach_;
  std::vector<std::uint32_t> cache_;  // three horizontally scaled rows
  std::vector<std::uint32_t> mixed_;  // a blended output row
};

}  // namespace ot
