// SPDX-License-Identifier: GPL-3.0-or-later
// The scaler: sampling tables, widened rows, blends and the window's rows and bars.
#include "present/scaler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "assets/images.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ot {

namespace {

// Pixels are blended as bytes: blue first in memory, the top byte last.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kWidth = kFrameWidth;
constexpr std::size_t kHeight = kFrameHeight;
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

using Sample = Scaler::Sample;

// Picture extent along one axis: truncated towards zero, never negative, never past the window.
std::size_t extent(double scaled, std::size_t window) {
  if (!(scaled >= 1.0)) return 0;  // also catches NaN
  if (scaled >= static_cast<double>(window)) return window;
  return static_cast<std::size_t>(scaled);
}

// The sampling table of one axis: `size` source pixels, `count` output pixels, scale s.
void build_samples(double s, std::size_t size, std::size_t count, auto&& put) {
  const double last = static_cast<double>(size - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const double o = (static_cast<double>(i) + 0.5) / s;
    double t = std::trunc(o);
    if (!(t > 0.0)) t = 0.0;
    double u = 0.0;
    double distance = 0.0;
    if (t < last) {
      const double f = o - t;
      if (f < 0.5) {
        u = t == 0.0 ? 0.0 : t - 1.0;
        distance = f;
      } else {
        u = t + 1.0;
        distance = 1.0 - f;
      }
    } else {
      t = last;
      const double f = o - last;
      if (f < 0.5) {
        u = last - 1.0;
        distance = f;
      } else {
        u = last;
        distance = 1.0 - f;
      }
    }
    const double w = std::clamp(0.5 - distance * s, 0.0, 0.5) * 256.0;
    put(i, Sample{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(u),
                  static_cast<std::uint32_t>(w)});
  }
}

// Byte by byte, out = (p * keep + q * take) >> 8. With keep + take = 256 nothing overflows 16 bits,
// and run over whole pixels this is exactly the blend, the red, green and blue bytes each on
// their own; plain byte loops like these run on vectors.
void mix_bytes(std::uint8_t* __restrict out, const std::uint8_t* __restrict p,
               const std::uint8_t* __restrict q, const std::uint16_t* __restrict keep,
               const std::uint16_t* __restrict take, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    out[j] =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(p[j] * keep[j] + q[j] * take[j]) >> 8);
  }
}

// The same with one pair of weights for a whole row, each result byte then masked (to clear the
// top bytes).
void mix_bytes(std::uint8_t* __restrict out, const std::uint8_t* __restrict p,
               const std::uint8_t* __restrict q, std::uint16_t keep, std::uint16_t take,
               const std::uint8_t* __restrict mask, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    out[j] = static_cast<std::uint8_t>(
        (static_cast<std::uint16_t>(p[j] * keep + q[j] * take) >> 8) & mask[j]);
  }
}

std::uint8_t* bytes(std::uint32_t* p) {
  return reinterpret_cast<std::uint8_t*>(p);
}
const std::uint8_t* bytes(const std::uint32_t* p) {
  return reinterpret_cast<const std::uint8_t*>(p);
}

// A window too large for the caches is written with stores that bypass them: its rows are made
// in scratch memory and copied in. It is written once and read by the window system later, and
// reading its lines in before writing them would only double the traffic.
constexpr std::size_t kStreamBytes = 16u << 20;

// n pixels from src, or zeros when src is null.
void put_pixels(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, bool stream) {
#if defined(__SSE2__)
  if (stream) {
    std::size_t k = 0;
    const auto one = [&](std::size_t i) { dst[i] = src != nullptr ? src[i] : 0; };
    for (; k < n && (reinterpret_cast<std::uintptr_t>(dst + k) & 15) != 0; ++k) one(k);
    for (; k + 4 <= n; k += 4) {
      const __m128i v = src != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k))
                                       : _mm_setzero_si128();
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + k), v);
    }
    for (; k < n; ++k) one(k);
    return;
  }
#endif
  (void)stream;
  if (src != nullptr) {
    std::memcpy(dst, src, n * sizeof *dst);
  } else {
    std::fill_n(dst, n, 0u);
  }
}

// Makes streamed pixels visible before anything else reads the window.
void end_stream() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

// One source row scaled across, output columns i0..i1: the part of the widened row they read is
// made (the blends at every boundary in it at once, on vectors), then each column takes its
// pixel. dst is column 0.
void Scaler::scale_row(const std::uint32_t* src, std::uint32_t* dst, std::size_t i0,
                       std::size_t i1) {
  std::uint32_t* wide = widened_.data();
  // Source pixels x0 to x1 are read: a blend at boundary x reads x and x + 1.
  const std::size_t f0 = column_from_[i0];
  const std::size_t f1 = column_from_[i1];
  const std::size_t x0 = f0 < kWidth ? f0 : f0 - kWidth;
  const std::size_t x1 = f1 < kWidth ? f1 : f1 - kWidth + 1;
  std::memcpy(wide + x0, src + x0, (x1 - x0 + 1) * sizeof *src);
  if (x1 > x0) {
    mix_bytes(bytes(wide + kWidth + x0), bytes(src + x0), bytes(src + x0 + 1),
              boundary_keep_.data() + 4 * x0, boundary_take_.data() + 4 * x0, 4 * (x1 - x0));
  }
  const std::uint16_t* from = column_from_.data();
  // Unrolled, as the loop's own count and branch otherwise cost about as much as the lookup.
#pragma GCC unroll 4
  for (std::size_t i = i0; i <= i1; ++i) dst[i] = wide[from[i]];
}

// Built once per size.
bool Scaler::fit(int width, int height) {
  if (geometry_width_ == width && geometry_height_ == height) return sw_ != 0;
  geometry_width_ = width;
  geometry_height_ = height;
  const std::size_t ww = static_cast<std::size_t>(width);
  const std::size_t wh = static_cast<std::size_t>(height);
  const double sx = width / 640.0;
  const double sy = height / 480.0;
  const double s = std::isnan(sy) ? sx : std::min(sx, sy);
  sw_ = extent(640.0 * s, ww);
  sh_ = extent(480.0 * s, wh);
  if (sw_ == 0 || sh_ == 0) {
    sw_ = sh_ = 0;
    return false;
  }
  top_ = (wh - sh_) >> 1;
  left_ = (ww - sw_) >> 1;

  column_from_.clear();
  boundary_keep_.assign(4 * (kWidth - 1), 0);
  boundary_take_.assign(4 * (kWidth - 1), 0);
  std::vector<bool> boundary_used(kWidth - 1);
  rows_.resize(sh_);
  // For each source column and row, the first and last output column or row that shows it.
  column_reach_.assign(kWidth, {kNoRow, 0});
  row_reach_.assign(kHeight, {kNoRow, 0});
  const auto reach = [](std::vector<Reach>& table, std::size_t i, Sample x) {
    for (const std::uint32_t source : {x.t, x.w != 0 ? x.u : x.t}) {
      Reach& r = table[source];
      r.first = std::min(r.first, i);
      r.last = std::max(r.last, i);
    }
  };
  build_samples(s, kWidth, sw_, [this, &reach, &boundary_used](std::size_t i, Sample x) {
    reach(column_reach_, i, x);
    const std::uint32_t lo = std::min(x.t, x.w != 0 ? x.u : x.t);
    const std::uint32_t hi = std::max(x.t, x.w != 0 ? x.u : x.t);
    // At the picture's ends, where a pixel would be blended with itself, the distance is 0.5/s
    // and the weight 0: such a column shows its pixel.
    if (x.w == 0 || lo == hi) {
      column_from_.push_back(static_cast<std::uint16_t>(x.t));
      return;
    }
    // Two output pixel centres are 1/s apart, so at most one lies within 0.5/s of a boundary and
    // is blended there: each blended column has its boundary to itself.
    assert(!boundary_used[lo]);
    boundary_used[lo] = true;
    // The pixel left of the boundary gets the weight of whichever of t and u it is.
    const auto keep = static_cast<std::uint16_t>(x.t == lo ? 256 - x.w : x.w);
    const auto take = static_cast<std::uint16_t>(256 - keep);
    std::fill_n(boundary_keep_.data() + 4 * std::size_t{lo}, 3, keep);
    std::fill_n(boundary_take_.data() + 4 * std::size_t{lo}, 3, take);
    column_from_.push_back(static_cast<std::uint16_t>(kWidth + lo));
  });
  widened_.resize(2 * kWidth - 1);
  build_samples(s, kHeight, sh_, [this, &reach](std::size_t j, Sample x) {
    rows_[j] = x;
    reach(row_reach_, j, x);
  });
  colour_bytes_.resize(4 * sw_);
  for (std::size_t j = 0; j < 4 * sw_; ++j) colour_bytes_[j] = j % 4 == 3 ? 0 : 0xFF;
  cache_.resize(3 * sw_);
  mixed_.resize(sw_);
  return true;
}

// Writes output rows j0..j1 of the picture, columns i0..i1 (picture coordinates), from source
// rows scaled across for those columns; with `bars`, also the bars left and right of each row, so
// that a whole window is written in one pass from top to bottom.
void Scaler::write_rows(const std::uint32_t* image, std::uint32_t* out, std::size_t ww,
                        std::size_t j0, std::size_t j1, std::size_t i0, std::size_t i1, bool stream,
                        bool bars) {
  // The source rows scaled across so far: at most three, in slots taken in turn, passing over
  // the one about to be blended with. A row is scaled into its slot's buffer, or straight into
  // the window row that shows it unblended, which is then where the slot finds it.
  struct Slot {
    std::size_t row = kNoRow;
    const std::uint32_t* at = nullptr;  // column 0
  };
  std::array<Slot, 3> slots{};
  std::size_t next = 0;
  const auto find = [&slots](std::size_t row) -> const std::uint32_t* {
    for (const Slot& s : slots) {
      if (s.row == row) return s.at;
    }
    return nullptr;
  };
  const auto scale = [&](std::size_t row, std::size_t keep, std::uint32_t* into) {
    std::size_t k = next;
    if (slots[k].row == keep) k = (k + 1) % 3;
    next = (k + 1) % 3;
    if (into == nullptr) into = cache_.data() + k * sw_;
    scale_row(image + row * kWidth, into, i0, i1);
    slots[k] = {row, into};
    return into;
  };
  const std::size_t n = i1 - i0 + 1;
  const std::uint32_t* last = nullptr;  // what the row above got, column 0
  for (std::size_t j = j0; j <= j1; ++j) {
    std::uint32_t* dst = out + (top_ + j) * ww + left_;
    if (bars) {
      put_pixels(dst - left_, nullptr, left_, stream);
      put_pixels(dst + sw_, nullptr, ww - left_ - sw_, stream);
    }
    const Sample r = rows_[j];
    if (j > j0) {
      const Sample prev = rows_[j - 1];
      if (prev.t == r.t && prev.w == r.w && (r.w == 0 || prev.u == r.u)) {
        put_pixels(dst + i0, last + i0, n, stream);
        continue;
      }
    }
    if (r.w == 0) {
      if (const std::uint32_t* at = find(r.t)) {
        put_pixels(dst + i0, at + i0, n, stream);
        last = at;
      } else if (stream) {
        last = scale(r.t, kNoRow, nullptr);
        put_pixels(dst + i0, last + i0, n, stream);
      } else {
        last = scale(r.t, kNoRow, dst);  // straight into the window
      }
      continue;
    }
    // The lower row first, so that rows are scaled in order and the oldest slot is reused.
    const std::size_t lo = std::min<std::size_t>(r.t, r.u);
    const std::size_t hi = std::max<std::size_t>(r.t, r.u);
    const std::uint32_t* a = find(lo);
    if (a == nullptr) a = scale(lo, hi, nullptr);
    const std::uint32_t* b = find(hi);
    if (b == nullptr) b = scale(hi, lo, nullptr);
    const std::uint32_t* p = r.t == lo ? a : b;
    const std::uint32_t* q = r.t == lo ? b : a;
    std::uint32_t* mixed = stream ? mixed_.data() : dst;
    mix_bytes(bytes(mixed + i0), bytes(p + i0), bytes(q + i0),
              static_cast<std::uint16_t>(256 - r.w), static_cast<std::uint16_t>(r.w),
              colour_bytes_.data(), 4 * n);
    if (stream) put_pixels(dst + i0, mixed + i0, n, stream);
    last = mixed;
  }
}

void Scaler::scale_into(std::span<const std::uint32_t> image, std::span<std::uint32_t> window,
                        int width, int height) {
  // No sensible geometry: black out whatever buffer there is and draw nothing.
  if (width <= 0 || height <= 0 || image.size() < kFramePixels ||
      window.size() / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
    std::fill(window.begin(), window.end(), 0u);
    return;
  }
  const std::size_t ww = static_cast<std::size_t>(width);
  const std::size_t wh = static_cast<std::size_t>(height);
  std::uint32_t* out = window.data();
  if (!fit(width, height)) {
    std::fill(out, out + ww * wh, 0u);
    return;
  }
  const bool stream = ww * wh * sizeof *out >= kStreamBytes;
  // Bars above and below; those beside the picture come with its rows.
  put_pixels(out, nullptr, top_ * ww, stream);
  put_pixels(out + (top_ + sh_) * ww, nullptr, (wh - top_ - sh_) * ww, stream);
  write_rows(image.data(), out, ww, 0, sh_ - 1, 0, sw_ - 1, stream, true);
  if (stream) end_stream();
}

// The window's part that shows a changed area of the frame: the picture columns and rows that
// sample any of its pixels. Empty (x0 > x1) when none does at this size.
Area Scaler::picture_area(const Area& a) const {
  Area p{kNoRow, 0, kNoRow, 0};
  for (std::size_t x = a.x0; x <= a.x1; ++x) {
    p.x0 = std::min(p.x0, column_reach_[x].first);
    p.x1 = std::max(p.x1, column_reach_[x].last);
  }
  for (std::size_t y = a.y0; y <= a.y1; ++y) {
    p.y0 = std::min(p.y0, row_reach_[y].first);
    p.y1 = std::max(p.y1, row_reach_[y].last);
  }
  if (p.y0 > p.y1) p.x0 = kNoRow;
  return p;
}

void Scaler::write_area(const std::uint32_t* image, std::uint32_t* window, std::size_t ww,
                        const Area& picture) {
  write_rows(image, window, ww, picture.y0, picture.y1, picture.x0, picture.x1, false, false);
}

}  // namespace ot
