// SPDX-License-Identifier: GPL-3.0-or-later
// The dedither: a frame of palette indices in colour, each pixel of a dither pattern shown as the
// mean of its own colour and its partner's; of a whole frame, or again only where it changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/images.h"
#include "present/area.h"

namespace ot {

// 0x00RRGGBB of each palette index.
using ColourLookup = std::array<std::uint32_t, 256>;

ColourLookup make_lookup(const Palette& palette);

// Columns x0 to x1 - 1 of one row (none by default).
struct RowSpan {
  std::size_t x0 = std::size_t{kFrameWidth};
  std::size_t x1 = 0;
};
using RowSpans = std::array<RowSpan, kFrameHeight>;

// Keeps the partners of the last frame it dedithered: a dedither by changes builds on them, so
// it is right only for the frame that follows the one this object last saw.
class Dedither {
 public:
  // kFramePixels indices to as many pixels. The lookup by value: a copy of its own, which no
  // pixel written can alias, lets the colour loop run as fast as it can.
  void whole(const std::uint8_t* in, ColourLookup lut, std::uint32_t* out);

  // The dedither of a frame that differs from the last one dedithered only in `areas`, with the
  // same lookup, into `out`, which holds that last one's colours: only the pieces whose colours
  // may have changed are written, and `coloured` gets, row by row, the span of them.
  void changes(const std::uint8_t* in, const ColourLookup& lut, std::span<const Area> areas,
               std::uint32_t* out, RowSpans& coloured);

 private:
  static constexpr std::size_t kLineBlock = 8;  // lines are swept in blocks of eight
  using RowBlocks = std::array<bool, kFrameHeight / kLineBlock>;
  using ColumnBlocks = std::array<bool, kFrameWidth / kLineBlock>;

  void sweep_rows(const std::uint8_t* in, const RowBlocks& blocks);
  void sweep_columns(const std::uint8_t* in, const ColumnBlocks& blocks);
  void find_partners(const std::uint8_t* in, std::size_t first, std::size_t end,
                     std::uint8_t* partner) const;
  template <class F>
  static void for_column_spans(const ColumnBlocks& blocks, F&& f);

  // The partner each pass names on its own (the pixel's own index: none), squares, rows and
  // columns, of which the first that names one is the pixel's partner, and those partners; lines
  // taken out of the frame side by side and their partners, the same turned on their side; the
  // per-line state of the run sweeps, and one row of square flags.
  std::vector<std::uint8_t> by_square_, by_row_, by_column_, partner_;
  std::vector<std::uint8_t> lines_, lines_partner_, turned_, turned_partner_;
  std::array<std::uint8_t, kFrameWidth> count_{};
  std::array<std::uint8_t, kFrameWidth> catch_up_{};
  std::array<std::uint8_t, kFrameWidth + 1> square_{};
};

}  // namespace ot
