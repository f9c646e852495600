// SPDX-License-Identifier: GPL-3.0-or-later
// The dedither: pairing of dither patterns, by squares, rows and columns, and the colours.
#include "present/dedither.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

namespace ot {

namespace {

constexpr std::size_t kWidth = kFrameWidth;
constexpr std::size_t kHeight = kFrameHeight;

// Pairing marks are one byte per pixel, the partner's index; an unpaired pixel is its own
// partner. No pairing ever joins two pixels of one index (a square or a stretch always alternates
// between two different ones), so "own partner" safely means "unpaired", and since the pair
// (a, a) has a's colour, the output needs no test either.

// First writer wins.
inline void pair_with(std::uint8_t& partner, std::uint8_t own, std::uint8_t with) {
  if (partner == own) partner = with;
}

// The same without branches, for the loops that run on vectors: mask is all ones or zero.
inline std::uint8_t paired(std::uint8_t partner, std::uint8_t own, std::uint8_t with,
                           std::uint8_t mask) {
  const auto take = static_cast<std::uint8_t>(mask & -(partner == own));
  return static_cast<std::uint8_t>((with & take) | (partner & ~take));
}

inline std::uint8_t all_ones_if(bool b) {
  return static_cast<std::uint8_t>(-static_cast<int>(b));
}

// 2 x 2 checkerboard squares a b over b a, taken row by row and left to right; this also leaves
// every pixel unpaired first. A pixel in the top row of a square is paired with its neighbour
// inside the square (two squares side by side that hold it name the same one), unless a square of
// the row above has paired it already. Both squares that can hold a pixel of the bottom row pair
// it with the pixel above, and nothing has touched that row yet.
void pair_squares(const std::uint8_t* in, std::uint8_t* partner, std::uint8_t* square) {
  std::memcpy(partner, in, kWidth);
  square[0] = 0;
  square[kWidth] = 0;
  for (std::size_t y = 0; y + 1 < kHeight; ++y) {
    const std::uint8_t* r0 = in + y * kWidth;
    const std::uint8_t* r1 = r0 + kWidth;
    std::uint8_t* p0 = partner + y * kWidth;
    std::uint8_t* p1 = p0 + kWidth;
    // square[x + 1]: all ones for a square with its top-left corner at (x, y).
    for (std::size_t x = 0; x + 1 < kWidth; ++x) {
      const std::uint8_t a = r0[x], b = r0[x + 1];
      square[x + 1] = all_ones_if((a != b) & (r1[x] == b) & (r1[x + 1] == a));
    }
    // The two ends have no outer neighbour, and their outer squares are always clear.
    const auto pair_pixel = [&](std::size_t x, std::uint8_t left_partner,
                                std::uint8_t right_partner) {
      const std::uint8_t left = square[x];
      const auto any = static_cast<std::uint8_t>(left | square[x + 1]);
      const auto with = static_cast<std::uint8_t>((left_partner & left) | (right_partner & ~left));
      p0[x] = paired(p0[x], r0[x], with, any);
      p1[x] = static_cast<std::uint8_t>((r0[x] & any) | (r1[x] & ~any));
    };
    pair_pixel(0, 0, r0[1]);
    for (std::size_t x = 1; x + 1 < kWidth; ++x) pair_pixel(x, r0[x - 1], r0[x + 1]);
    pair_pixel(kWidth - 1, r0[kWidth - 2], 0);
  }
}

// Stretches of two alternating indices, along `lines` parallel lines of n pixels that are all
// stepped together, so that the work runs along rows of memory: pixel i of line l is
// data[i * lines + l], and its partner partner[i * lines + l].
//
// A stretch goes on while each pixel differs from the one before and equals the one two before.
// When it breaks off at pixel i, the next one starts at pixel i - 1. An end of a stretch that
// belongs to a flat pair is dropped, and what remains is paired if it holds four pixels or more:
// the first with the pixel after it, the others with the pixel before.
//
// Pixel i - 1 is decided at step i: it belongs to what remains of its stretch unless pixel i
// equals it, and the stretch is long enough once it has reached four pixels, whatever comes
// later. So every step pairs pixel i - 1 of each line whose stretch has four or more pixels; a
// stretch that has just reached four also pairs the three before (its catch-up), which is rare
// and done one line at a time. A stretch's pixels are paired before any of the next one's.
//
// count[l] is the length of what remains of line l's current stretch up to pixel i - 1, held at
// 5 once past 4.
bool sweep_step(const std::uint8_t* __restrict c, const std::uint8_t* __restrict a,
                const std::uint8_t* __restrict b, std::uint8_t* __restrict partner_a,
                std::uint8_t* __restrict count, std::uint8_t* __restrict catch_up,
                std::size_t lines) {
  std::uint8_t any = 0;
  for (std::size_t l = 0; l < lines; ++l) {
    const std::uint8_t flat = all_ones_if(c[l] == a[l]);
    const auto breaks = static_cast<std::uint8_t>(flat | all_ones_if(c[l] != b[l]));
    const std::uint8_t len = count[l];
    partner_a[l] = paired(partner_a[l], a[l], b[l], all_ones_if(len >= 4) & ~flat);
    catch_up[l] = all_ones_if(len == 4) & ~flat;
    any |= catch_up[l];
    const auto restart = static_cast<std::uint8_t>(a[l] == b[l] ? 1 : 2);
    const auto grown = static_cast<std::uint8_t>(len + (len < 5 ? 1 : 0));
    count[l] = static_cast<std::uint8_t>((restart & breaks) | (grown & ~breaks));
  }
  return any != 0;
}

// The last step: every stretch ends with the line.
bool sweep_end(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
               std::uint8_t* __restrict partner_a, const std::uint8_t* __restrict count,
               std::uint8_t* __restrict catch_up, std::size_t lines) {
  std::uint8_t any = 0;
  for (std::size_t l = 0; l < lines; ++l) {
    partner_a[l] = paired(partner_a[l], a[l], b[l], all_ones_if(count[l] >= 4));
    catch_up[l] = all_ones_if(count[l] == 4);
    any |= catch_up[l];
  }
  return any != 0;
}

void sweep_runs(const std::uint8_t* data, std::uint8_t* partner, std::size_t lines, std::size_t n,
                std::uint8_t* count, std::uint8_t* catch_up) {
  // At pixel 1 a stretch can only break off after one pixel, and the next starts at 0 again.
  std::fill_n(count, lines, std::uint8_t{2});
  for (std::size_t i = 2; i <= n; ++i) {
    const std::uint8_t* a = data + (i - 1) * lines;
    const bool caught =
        i < n
            ? sweep_step(a + lines, a, a - lines, partner + (i - 1) * lines, count, catch_up, lines)
            : sweep_end(a, a - lines, partner + (i - 1) * lines, count, catch_up, lines);
    if (!caught) continue;
    for (std::size_t l0 = 0; l0 < lines; l0 += 8) {
      std::uint64_t any = 0;
      std::memcpy(&any, catch_up + l0, sizeof any);
      if (any == 0) continue;
      for (std::size_t l = l0; l < l0 + 8; ++l) {
        if (catch_up[l] == 0) continue;
        // The stretch's first pixel is i - 4 (a count of 4 needs i >= 4).
        const std::size_t p = (i - 4) * lines + l, q = p + lines, r = q + lines;
        pair_with(partner[p], data[p], data[q]);
        pair_with(partner[q], data[q], data[p]);
        pair_with(partner[r], data[r], data[q]);
      }
    }
  }
}

// out[x * rows + y] = in[y * cols + x], eight by eight bytes; rows and cols are multiples of 8.
void transpose(const std::uint8_t* in, std::size_t rows, std::size_t cols, std::uint8_t* out) {
  for (std::size_t y0 = 0; y0 < rows; y0 += 8) {
    for (std::size_t x0 = 0; x0 < cols; x0 += 8) {
      std::array<std::uint64_t, 8> r{};
      for (std::size_t k = 0; k < 8; ++k) std::memcpy(&r[k], in + (y0 + k) * cols + x0, 8);
      // Swap the off-diagonal blocks of 4, then of 2, then of 1 (little-endian byte order).
      const auto swap = [&r](std::size_t i, std::size_t j, unsigned shift, std::uint64_t mask) {
        const std::uint64_t t = ((r[i] >> shift) ^ r[j]) & mask;
        r[i] ^= t << shift;
        r[j] ^= t;
      };
      for (std::size_t k = 0; k < 4; ++k) swap(k, k + 4, 32, 0x00000000FFFFFFFFull);
      for (const std::size_t k : {0u, 1u, 4u, 5u}) swap(k, k + 2, 16, 0x0000FFFF0000FFFFull);
      for (const std::size_t k : {0u, 2u, 4u, 6u}) swap(k, k + 1, 8, 0x00FF00FF00FF00FFull);
      for (std::size_t k = 0; k < 8; ++k) std::memcpy(out + (x0 + k) * rows + y0, &r[k], 8);
    }
  }
}

// Whether a checkerboard square a b over b a has its top-left corner at (x, y).
bool square_at(const std::uint8_t* in, std::size_t x, std::size_t y) {
  if (x >= kWidth - 1 || y >= kHeight - 1) return false;  // also catches x or y of -1
  const std::uint8_t* r0 = in + y * kWidth + x;
  const std::uint8_t* r1 = r0 + kWidth;
  return r0[0] != r0[1] && r1[0] == r0[1] && r1[1] == r0[0];
}

// The partner the squares name for pixel (x, y), as pair_squares names it: the pixel above when a
// square of the row above holds it, else its neighbour in the first square of its own row.
std::uint8_t square_partner(const std::uint8_t* in, std::size_t x, std::size_t y) {
  const std::size_t i = y * kWidth + x;
  if (square_at(in, x - 1, y - 1) || square_at(in, x, y - 1)) return in[i - kWidth];
  if (square_at(in, x - 1, y)) return in[i - 1];
  if (square_at(in, x, y)) return in[i + 1];
  return in[i];
}

// Pixels first..end - 1 in their colours: the two colours of each pixel and its partner averaged,
// each channel's mean rounded up, (a + b + 1) / 2, all four bytes at once (a pixel without a
// partner is its own and keeps its colour).
void colour_pixels(const std::uint8_t* in, const std::uint8_t* partner, const ColourLookup& lut,
                   std::uint32_t* out, std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    const std::uint32_t a = lut[in[i]];
    const std::uint32_t b = lut[partner[i]];
    out[i] = (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);
  }
}

}  // namespace

ColourLookup make_lookup(const Palette& palette) {
  ColourLookup lut{};
  for (std::size_t i = 0; i < 256; ++i) {
    const Colour c = palette.colours[i];
    lut[i] = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
  return lut;
}

// The row pass over the marked blocks of rows: taken out side by side, turned on their side so
// that rows become lines of memory lanes, swept, and turned back.
void Dedither::sweep_rows(const std::uint8_t* in, const RowBlocks& blocks) {
  constexpr std::size_t kBlockBytes = kLineBlock * kWidth;
  const std::size_t n = static_cast<std::size_t>(std::count(blocks.begin(), blocks.end(), true));
  if (n == 0) return;
  const bool all = n == blocks.size();  // then the frame itself, without copies
  if (!all) {
    std::size_t k = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (blocks[b])
        std::memcpy(lines_.data() + kBlockBytes * k++, in + kBlockBytes * b, kBlockBytes);
    }
  }
  const std::size_t rows = kLineBlock * n;
  transpose(all ? in : lines_.data(), rows, kWidth, turned_.data());
  std::memcpy(turned_partner_.data(), turned_.data(), rows * kWidth);
  sweep_runs(turned_.data(), turned_partner_.data(), rows, kWidth, count_.data(), catch_up_.data());
  transpose(turned_partner_.data(), kWidth, rows, all ? by_row_.data() : lines_partner_.data());
  if (all) return;
  std::size_t k = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b]) {
      std::memcpy(by_row_.data() + kBlockBytes * b, lines_partner_.data() + kBlockBytes * k++,
                  kBlockBytes);
    }
  }
}

// Calls f(first, end) for each run of marked blocks, in columns.
template <class F>
void Dedither::for_column_spans(const ColumnBlocks& blocks, F&& f) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (!blocks[b]) continue;
    std::size_t e = b;
    while (e < blocks.size() && blocks[e]) ++e;
    f(kLineBlock * b, kLineBlock * e);
    b = e;
  }
}

// The column pass over the marked blocks of columns, each run of them taken out side by side.
void Dedither::sweep_columns(const std::uint8_t* in, const ColumnBlocks& blocks) {
  for_column_spans(blocks, [this, in](std::size_t c0, std::size_t c1) {
    const std::size_t w = c1 - c0;
    if (w == kWidth) {  // the frame itself
      std::memcpy(by_column_.data(), in, kFramePixels);
      sweep_runs(in, by_column_.data(), kWidth, kHeight, count_.data(), catch_up_.data());
      return;
    }
    for (std::size_t y = 0; y < kHeight; ++y) {
      std::memcpy(lines_.data() + y * w, in + y * kWidth + c0, w);
    }
    std::memcpy(lines_partner_.data(), lines_.data(), w * kHeight);
    sweep_runs(lines_.data(), lines_partner_.data(), w, kHeight, count_.data(), catch_up_.data());
    for (std::size_t y = 0; y < kHeight; ++y) {
      std::memcpy(by_column_.data() + y * kWidth + c0, lines_partner_.data() + y * w, w);
    }
  });
}

// The partners of pixels first..end - 1 of the frame into `partner`: the first that the squares,
// the rows and the columns name, without branches, so that this runs on vectors.
void Dedither::find_partners(const std::uint8_t* in, std::size_t first, std::size_t end,
                             std::uint8_t* partner) const {
  const std::uint8_t* by_square = by_square_.data();
  const std::uint8_t* by_row = by_row_.data();
  const std::uint8_t* by_column = by_column_.data();
  for (std::size_t i = first; i < end; ++i) {
    const std::uint8_t own = in[i];
    const std::uint8_t square = all_ones_if(by_square[i] != own);
    const auto row = static_cast<std::uint8_t>(all_ones_if(by_row[i] != own) & ~square);
    const auto column = static_cast<std::uint8_t>(~(square | row));
    partner[i - first] = static_cast<std::uint8_t>((by_square[i] & square) | (by_row[i] & row) |
                                                   (by_column[i] & column));
  }
}

// The dedither of a frame that differs from the last one dedithered only in `areas`, on the same
// palette. A pixel's square partner depends on its 3 x 3 neighbourhood, its row partner on its
// row and its column partner on its column: those are found again. A pixel's colour follows from
// its index and its partner, so it is made again in pieces where a partner changed, and in the
// areas. `coloured` gets, row by row, the span of the pieces coloured.
void Dedither::changes(const std::uint8_t* in, const ColourLookup& lut, std::span<const Area> areas,
                       std::uint32_t* out, RowSpans& coloured) {
  RowBlocks row_blocks{};
  ColumnBlocks column_blocks{};
  std::array<bool, kHeight> near{};
  std::array<RowSpan, kHeight> changed{};
  for (const Area& a : areas) {
    for (std::size_t y = a.y0 > 0 ? a.y0 - 1 : 0; y <= std::min(a.y1 + 1, kHeight - 1); ++y) {
      near[y] = true;
      for (std::size_t x = a.x0 > 0 ? a.x0 - 1 : 0; x <= std::min(a.x1 + 1, kWidth - 1); ++x) {
        by_square_[y * kWidth + x] = square_partner(in, x, y);
      }
    }
    for (std::size_t y = a.y0; y <= a.y1; ++y) {
      row_blocks[y / kLineBlock] = true;
      changed[y].x0 = std::min(changed[y].x0, a.x0);
      changed[y].x1 = std::max(changed[y].x1, a.x1 + 1);
    }
    for (std::size_t x = a.x0; x <= a.x1; ++x) column_blocks[x / kLineBlock] = true;
  }
  sweep_rows(in, row_blocks);
  sweep_columns(in, column_blocks);
  constexpr std::size_t kPiece = 16;
  std::uint8_t* partner = partner_.data();
  const auto recolour = [&](std::size_t y, std::size_t x0, std::size_t x1) {
    const std::size_t row = y * kWidth;
    for (std::size_t p = x0; p < x1; p += kPiece) {
      const std::size_t q = std::min(p + kPiece, x1);
      std::array<std::uint8_t, kPiece> fresh;
      find_partners(in, row + p, row + q, fresh.data());
      const bool in_area = p < changed[y].x1 && changed[y].x0 < q;
      if (!in_area && std::memcmp(fresh.data(), partner + row + p, q - p) == 0) continue;
      std::memcpy(partner + row + p, fresh.data(), q - p);
      colour_pixels(in, partner, lut, out, row + p, row + q);
      coloured[y].x0 = std::min(coloured[y].x0, p);
      coloured[y].x1 = std::max(coloured[y].x1, q);
    }
  };
  for (std::size_t y = 0; y < kHeight; ++y) {
    coloured[y] = RowSpan{};
    if (near[y] || row_blocks[y / kLineBlock]) {
      recolour(y, 0, kWidth);
    } else {
      for_column_spans(column_blocks, [&](std::size_t c0, std::size_t c1) { recolour(y, c0, c1); });
    }
  }
}

void Dedither::whole(const std::uint8_t* in, ColourLookup lut, std::uint32_t* out) {
  if (by_square_.size() != kFramePixels) {
    for (auto* v : {&by_square_, &by_row_, &by_column_, &partner_, &lines_, &lines_partner_,
                    &turned_, &turned_partner_}) {
      v->resize(kFramePixels);
    }
  }
  pair_squares(in, by_square_.data(), square_.data());
  RowBlocks all_rows;
  all_rows.fill(true);
  ColumnBlocks all_columns;
  all_columns.fill(true);
  sweep_rows(in, all_rows);
  sweep_columns(in, all_columns);
  find_partners(in, 0, kFramePixels, partner_.data());
  colour_pixels(in, partner_.data(), lut, out, 0, kFramePixels);
}

}  // namespace ot
