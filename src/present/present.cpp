#include "present/present.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ot {

namespace {

// Pixels are blended as bytes: blue first in memory, the top byte last.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kWidth = kFrameWidth;
constexpr std::size_t kHeight = kFrameHeight;

using Lookup = std::array<std::uint32_t, 256>;

// Columns x0 to x1 - 1 of one row (none by default).
struct RowSpan {
  std::size_t x0 = kWidth;
  std::size_t x1 = 0;
};

Lookup make_lookup(const Palette& palette) {
  Lookup lut{};
  for (std::size_t i = 0; i < 256; ++i) {
    const Colour c = palette.colours[i];
    lut[i] = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
  return lut;
}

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

// Picture extent along one axis: truncated towards zero, never negative, never past the window.
std::size_t extent(double scaled, std::size_t window) {
  if (!(scaled >= 1.0)) return 0;  // also catches NaN
  if (scaled >= static_cast<double>(window)) return window;
  return static_cast<std::size_t>(scaled);
}

}  // namespace

struct PresentScratch {
  // Where an output column (or row) samples the frame: source t, softened towards u by w.
  struct Sample {
    std::uint32_t t = 0;
    std::uint32_t u = 0;
    std::uint32_t w = 0;
  };

  // Dedither: the partner each pass names on its own (the pixel's own index: none), squares, rows
  // and columns, of which the first that names one is the pixel's partner, and those partners;
  // lines taken out of the frame side by side and their partners, the same turned on their side;
  // the per-line state of the run sweeps, and one row of square flags.
  std::vector<std::uint8_t> by_square, by_row, by_column, partner;
  std::vector<std::uint8_t> lines, lines_partner, turned, turned_partner;
  std::array<std::uint8_t, kWidth> count{};
  std::array<std::uint8_t, kWidth> catch_up{};
  std::array<std::uint8_t, kWidth + 1> square{};

  // Scaling. A source row is widened first: its 640 pixels, then at kWidth + x the blend of
  // pixels x and x + 1 with the weights of the blended column at that boundary. Each output
  // column shows one pixel of the widened row (`column_from`). Weights are byte by byte: blue,
  // green, red, and 0 for the top byte, which a blend clears.
  std::vector<std::uint16_t> column_from;
  std::vector<std::uint16_t> boundary_keep, boundary_take;
  std::vector<std::uint32_t> widened;
  std::vector<std::uint8_t> colour_bytes;  // 0xFF for blue, green and red, 0 for the top byte
  std::vector<Sample> rows;
  // The geometry above is for this window size; sw = 0 when the picture has no room in it.
  int geometry_width = -1;
  int geometry_height = -1;
  std::size_t sw = 0, sh = 0, top = 0, left = 0;
  struct Reach {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Reach> column_reach, row_reach;
  std::vector<std::uint32_t> cache;  // three horizontally scaled rows
  std::vector<std::uint32_t> mixed;  // a blended output row

  // Presenting by changes: what the window shows (the layer, its colours, and the palette,
  // dedither and window size they were made with), the lookup for that palette, a fresh dedither
  // to compare with, the changes found, and what the last call wrote.
  struct Area {  // of the frame or of the picture: first to last column and row
    std::size_t x0, x1, y0, y1;
  };
  std::vector<std::uint8_t> shown_layer;
  std::vector<std::uint32_t> shown_image;
  std::vector<std::uint32_t> fresh_image;
  Palette shown_palette;
  Lookup lookup{};
  bool shown_dedither = false;
  bool shown_valid = false;
  int shown_width = 0;
  int shown_height = 0;
  std::array<std::uint8_t, kWidth> changed_columns{};
  std::array<RowSpan, kHeight> coloured{};  // where the last dedither by changes coloured
  std::vector<Area> areas;
  std::vector<WindowRect> changed;
};

namespace {

using Sample = PresentScratch::Sample;
using Area = PresentScratch::Area;

constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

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

// One source row scaled across, output columns i0..i1: the part of the widened row they read is
// made (the blends at every boundary in it at once, on vectors), then each column takes its
// pixel. dst is column 0.
void scale_row(PresentScratch& sc, const std::uint32_t* src, std::uint32_t* dst, std::size_t i0,
               std::size_t i1) {
  std::uint32_t* wide = sc.widened.data();
  // Source pixels x0 to x1 are read: a blend at boundary x reads x and x + 1.
  const std::size_t f0 = sc.column_from[i0];
  const std::size_t f1 = sc.column_from[i1];
  const std::size_t x0 = f0 < kWidth ? f0 : f0 - kWidth;
  const std::size_t x1 = f1 < kWidth ? f1 : f1 - kWidth + 1;
  std::memcpy(wide + x0, src + x0, (x1 - x0 + 1) * sizeof *src);
  if (x1 > x0) {
    mix_bytes(bytes(wide + kWidth + x0), bytes(src + x0), bytes(src + x0 + 1),
              sc.boundary_keep.data() + 4 * x0, sc.boundary_take.data() + 4 * x0, 4 * (x1 - x0));
  }
  const std::uint16_t* from = sc.column_from.data();
  for (std::size_t i = i0; i <= i1; ++i) dst[i] = wide[from[i]];
}

}  // namespace

Presenter::Presenter() : scratch_(std::make_unique<PresentScratch>()) {}
Presenter::~Presenter() = default;
Presenter::Presenter(Presenter&&) noexcept = default;
Presenter& Presenter::operator=(Presenter&&) noexcept = default;

PresentScratch& Presenter::scratch() {
  if (!scratch_) scratch_ = std::make_unique<PresentScratch>();  // a moved-from presenter
  return *scratch_;
}

namespace {

// Lines of the frame are swept in blocks of eight, as the sweeps and the transpose need.
constexpr std::size_t kLineBlock = 8;
using RowBlocks = std::array<bool, kHeight / kLineBlock>;
using ColumnBlocks = std::array<bool, kWidth / kLineBlock>;

// The row pass over the marked blocks of rows: taken out side by side, turned on their side so
// that rows become lines of memory lanes, swept, and turned back.
void sweep_rows(PresentScratch& sc, const std::uint8_t* in, const RowBlocks& blocks) {
  constexpr std::size_t kBlockBytes = kLineBlock * kWidth;
  const std::size_t n = static_cast<std::size_t>(std::count(blocks.begin(), blocks.end(), true));
  if (n == 0) return;
  const bool all = n == blocks.size();  // then the frame itself, without copies
  if (!all) {
    std::size_t k = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (blocks[b])
        std::memcpy(sc.lines.data() + kBlockBytes * k++, in + kBlockBytes * b, kBlockBytes);
    }
  }
  const std::size_t rows = kLineBlock * n;
  transpose(all ? in : sc.lines.data(), rows, kWidth, sc.turned.data());
  std::memcpy(sc.turned_partner.data(), sc.turned.data(), rows * kWidth);
  sweep_runs(sc.turned.data(), sc.turned_partner.data(), rows, kWidth, sc.count.data(),
             sc.catch_up.data());
  transpose(sc.turned_partner.data(), kWidth, rows,
            all ? sc.by_row.data() : sc.lines_partner.data());
  if (all) return;
  std::size_t k = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b]) {
      std::memcpy(sc.by_row.data() + kBlockBytes * b, sc.lines_partner.data() + kBlockBytes * k++,
                  kBlockBytes);
    }
  }
}

// Calls f(first, end) for each run of marked blocks, in columns.
template <class F>
void for_column_spans(const ColumnBlocks& blocks, F&& f) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (!blocks[b]) continue;
    std::size_t e = b;
    while (e < blocks.size() && blocks[e]) ++e;
    f(kLineBlock * b, kLineBlock * e);
    b = e;
  }
}

// The column pass over the marked blocks of columns, each run of them taken out side by side.
void sweep_columns(PresentScratch& sc, const std::uint8_t* in, const ColumnBlocks& blocks) {
  for_column_spans(blocks, [&sc, in](std::size_t c0, std::size_t c1) {
    const std::size_t w = c1 - c0;
    if (w == kWidth) {  // the frame itself
      std::memcpy(sc.by_column.data(), in, kFramePixels);
      sweep_runs(in, sc.by_column.data(), kWidth, kHeight, sc.count.data(), sc.catch_up.data());
      return;
    }
    for (std::size_t y = 0; y < kHeight; ++y) {
      std::memcpy(sc.lines.data() + y * w, in + y * kWidth + c0, w);
    }
    std::memcpy(sc.lines_partner.data(), sc.lines.data(), w * kHeight);
    sweep_runs(sc.lines.data(), sc.lines_partner.data(), w, kHeight, sc.count.data(),
               sc.catch_up.data());
    for (std::size_t y = 0; y < kHeight; ++y) {
      std::memcpy(sc.by_column.data() + y * kWidth + c0, sc.lines_partner.data() + y * w, w);
    }
  });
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

// The partners of pixels first..end - 1 of the frame into `partner`: the first that the squares,
// the rows and the columns name, without branches, so that this runs on vectors.
void find_partners(const PresentScratch& sc, const std::uint8_t* in, std::size_t first,
                   std::size_t end, std::uint8_t* partner) {
  const std::uint8_t* by_square = sc.by_square.data();
  const std::uint8_t* by_row = sc.by_row.data();
  const std::uint8_t* by_column = sc.by_column.data();
  for (std::size_t i = first; i < end; ++i) {
    const std::uint8_t own = in[i];
    const std::uint8_t square = all_ones_if(by_square[i] != own);
    const auto row = static_cast<std::uint8_t>(all_ones_if(by_row[i] != own) & ~square);
    const auto column = static_cast<std::uint8_t>(~(square | row));
    partner[i - first] = static_cast<std::uint8_t>((by_square[i] & square) | (by_row[i] & row) |
                                                   (by_column[i] & column));
  }
}

// Pixels first..end - 1 in their colours: the two colours of each pixel and its partner averaged,
// each channel's mean rounded up, (a + b + 1) / 2, all four bytes at once (a pixel without a
// partner is its own and keeps its colour).
void colour_pixels(const std::uint8_t* in, const std::uint8_t* partner, const Lookup& lut,
                   std::uint32_t* out, std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    const std::uint32_t a = lut[in[i]];
    const std::uint32_t b = lut[partner[i]];
    out[i] = (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);
  }
}

// The dedither of a frame that differs from the last one dedithered only in `areas`, on the same
// palette. A pixel's square partner depends on its 3 x 3 neighbourhood, its row partner on its
// row and its column partner on its column: those are found again. A pixel's colour follows from
// its index and its partner, so it is made again in pieces where a partner changed, and in the
// areas. `coloured` gets, row by row, the span of the pieces coloured.
void dedither_changes(PresentScratch& sc, const std::uint8_t* in, const Lookup& lut,
                      std::span<const Area> areas, std::uint32_t* out,
                      std::array<RowSpan, kHeight>& coloured) {
  RowBlocks row_blocks{};
  ColumnBlocks column_blocks{};
  std::array<bool, kHeight> near{};
  std::array<RowSpan, kHeight> changed{};
  for (const Area& a : areas) {
    for (std::size_t y = a.y0 > 0 ? a.y0 - 1 : 0; y <= std::min(a.y1 + 1, kHeight - 1); ++y) {
      near[y] = true;
      for (std::size_t x = a.x0 > 0 ? a.x0 - 1 : 0; x <= std::min(a.x1 + 1, kWidth - 1); ++x) {
        sc.by_square[y * kWidth + x] = square_partner(in, x, y);
      }
    }
    for (std::size_t y = a.y0; y <= a.y1; ++y) {
      row_blocks[y / kLineBlock] = true;
      changed[y].x0 = std::min(changed[y].x0, a.x0);
      changed[y].x1 = std::max(changed[y].x1, a.x1 + 1);
    }
    for (std::size_t x = a.x0; x <= a.x1; ++x) column_blocks[x / kLineBlock] = true;
  }
  sweep_rows(sc, in, row_blocks);
  sweep_columns(sc, in, column_blocks);
  constexpr std::size_t kPiece = 16;
  std::uint8_t* partner = sc.partner.data();
  const auto recolour = [&](std::size_t y, std::size_t x0, std::size_t x1) {
    const std::size_t row = y * kWidth;
    for (std::size_t p = x0; p < x1; p += kPiece) {
      const std::size_t q = std::min(p + kPiece, x1);
      std::array<std::uint8_t, kPiece> fresh;
      find_partners(sc, in, row + p, row + q, fresh.data());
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

}  // namespace

void Presenter::to_colour(std::span<const std::uint8_t> layer, const Palette& palette,
                          bool dedither, std::span<std::uint32_t> image) {
  PresentScratch& sc = scratch();
  sc.shown_valid = false;  // the dedither state no longer belongs to what the window shows
  if (layer.size() < kFramePixels || image.size() < kFramePixels) {
    std::fill(image.begin(), image.end(), 0u);
    return;
  }
  const std::uint8_t* in = layer.data();
  std::uint32_t* out = image.data();
  const Lookup lut = make_lookup(palette);
  if (!dedither) {
    for (std::size_t i = 0; i < kFramePixels; ++i) out[i] = lut[in[i]];
    return;
  }

  if (sc.by_square.size() != kFramePixels) {
    for (auto* v : {&sc.by_square, &sc.by_row, &sc.by_column, &sc.partner, &sc.lines,
                    &sc.lines_partner, &sc.turned, &sc.turned_partner}) {
      v->resize(kFramePixels);
    }
  }
  pair_squares(in, sc.by_square.data(), sc.square.data());
  RowBlocks all_rows;
  all_rows.fill(true);
  ColumnBlocks all_columns;
  all_columns.fill(true);
  sweep_rows(sc, in, all_rows);
  sweep_columns(sc, in, all_columns);
  find_partners(sc, in, 0, kFramePixels, sc.partner.data());
  colour_pixels(in, sc.partner.data(), lut, out, 0, kFramePixels);
}

namespace {

// The picture's place and sampling tables for a window size, built once per size.
bool prepare_geometry(PresentScratch& sc, int width, int height) {
  if (sc.geometry_width == width && sc.geometry_height == height) return sc.sw != 0;
  sc.geometry_width = width;
  sc.geometry_height = height;
  const std::size_t ww = static_cast<std::size_t>(width);
  const std::size_t wh = static_cast<std::size_t>(height);
  const double sx = width / 640.0;
  const double sy = height / 480.0;
  const double s = std::isnan(sy) ? sx : std::min(sx, sy);
  sc.sw = extent(640.0 * s, ww);
  sc.sh = extent(480.0 * s, wh);
  if (sc.sw == 0 || sc.sh == 0) {
    sc.sw = sc.sh = 0;
    return false;
  }
  sc.top = (wh - sc.sh) >> 1;
  sc.left = (ww - sc.sw) >> 1;

  sc.column_from.clear();
  sc.boundary_keep.assign(4 * (kWidth - 1), 0);
  sc.boundary_take.assign(4 * (kWidth - 1), 0);
  std::vector<bool> boundary_used(kWidth - 1);
  sc.rows.resize(sc.sh);
  // For each source column and row, the first and last output column or row that shows it.
  sc.column_reach.assign(kWidth, {kNoRow, 0});
  sc.row_reach.assign(kHeight, {kNoRow, 0});
  const auto reach = [](std::vector<PresentScratch::Reach>& table, std::size_t i, Sample x) {
    for (const std::uint32_t source : {x.t, x.w != 0 ? x.u : x.t}) {
      PresentScratch::Reach& r = table[source];
      r.first = std::min(r.first, i);
      r.last = std::max(r.last, i);
    }
  };
  build_samples(s, kWidth, sc.sw, [&sc, &reach, &boundary_used](std::size_t i, Sample x) {
    reach(sc.column_reach, i, x);
    const std::uint32_t lo = std::min(x.t, x.w != 0 ? x.u : x.t);
    const std::uint32_t hi = std::max(x.t, x.w != 0 ? x.u : x.t);
    // At the picture's ends, where a pixel would be blended with itself, the distance is 0.5/s
    // and the weight 0: such a column shows its pixel.
    if (x.w == 0 || lo == hi) {
      sc.column_from.push_back(static_cast<std::uint16_t>(x.t));
      return;
    }
    // Two output pixel centres are 1/s apart, so at most one lies within 0.5/s of a boundary and
    // is blended there: each blended column has its boundary to itself.
    assert(!boundary_used[lo]);
    boundary_used[lo] = true;
    // The pixel left of the boundary gets the weight of whichever of t and u it is.
    const auto keep = static_cast<std::uint16_t>(x.t == lo ? 256 - x.w : x.w);
    const auto take = static_cast<std::uint16_t>(256 - keep);
    std::fill_n(sc.boundary_keep.data() + 4 * std::size_t{lo}, 3, keep);
    std::fill_n(sc.boundary_take.data() + 4 * std::size_t{lo}, 3, take);
    sc.column_from.push_back(static_cast<std::uint16_t>(kWidth + lo));
  });
  sc.widened.resize(2 * kWidth - 1);
  build_samples(s, kHeight, sc.sh, [&sc, &reach](std::size_t j, Sample x) {
    sc.rows[j] = x;
    reach(sc.row_reach, j, x);
  });
  sc.colour_bytes.resize(4 * sc.sw);
  for (std::size_t j = 0; j < 4 * sc.sw; ++j) sc.colour_bytes[j] = j % 4 == 3 ? 0 : 0xFF;
  sc.cache.resize(3 * sc.sw);
  sc.mixed.resize(sc.sw);
  return true;
}

// Writes output rows j0..j1 of the picture, columns i0..i1 (picture coordinates), from source
// rows scaled across for those columns.
void write_rows(PresentScratch& sc, const std::uint32_t* image, std::uint32_t* out, std::size_t ww,
                std::size_t j0, std::size_t j1, std::size_t i0, std::size_t i1, bool stream) {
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
    if (into == nullptr) into = sc.cache.data() + k * sc.sw;
    scale_row(sc, image + row * kWidth, into, i0, i1);
    slots[k] = {row, into};
    return into;
  };
  const std::size_t n = i1 - i0 + 1;
  const std::uint32_t* last = nullptr;  // what the row above got, column 0
  for (std::size_t j = j0; j <= j1; ++j) {
    std::uint32_t* dst = out + (sc.top + j) * ww + sc.left;
    const Sample r = sc.rows[j];
    if (j > j0) {
      const Sample prev = sc.rows[j - 1];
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
    std::uint32_t* mixed = stream ? sc.mixed.data() : dst;
    mix_bytes(bytes(mixed + i0), bytes(p + i0), bytes(q + i0),
              static_cast<std::uint16_t>(256 - r.w), static_cast<std::uint16_t>(r.w),
              sc.colour_bytes.data(), 4 * n);
    if (stream) put_pixels(dst + i0, mixed + i0, n, stream);
    last = mixed;
  }
}

}  // namespace

void Presenter::scale_into(std::span<const std::uint32_t> image, std::span<std::uint32_t> window,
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
  PresentScratch& sc = scratch();
  if (!prepare_geometry(sc, width, height)) {
    std::fill(out, out + ww * wh, 0u);
    return;
  }
  const bool stream = ww * wh * sizeof *out >= kStreamBytes;
  // Bars: above and below, then left and right of every picture row.
  put_pixels(out, nullptr, sc.top * ww, stream);
  put_pixels(out + (sc.top + sc.sh) * ww, nullptr, (wh - sc.top - sc.sh) * ww, stream);
  for (std::size_t j = 0; j < sc.sh; ++j) {
    std::uint32_t* row = out + (sc.top + j) * ww;
    put_pixels(row, nullptr, sc.left, stream);
    put_pixels(row + sc.left + sc.sw, nullptr, ww - sc.left - sc.sw, stream);
  }
  write_rows(sc, image.data(), out, ww, 0, sc.sh - 1, 0, sc.sw - 1, stream);
  if (stream) end_stream();
}

namespace {

// Changes are looked for in bands of source rows; within a band, columns that changed are taken
// together unless this many in a row did not (then the band gives two areas).
constexpr std::size_t kBand = 8;
constexpr std::size_t kGap = 32;

// The areas where `now` differs from `was`, band by band: in each band the rows that changed, and
// the columns that changed in any of them. `was` becomes `now`. With `spans`, `now` can differ
// only there.
template <class T>
void find_changes(const T* now, T* was, std::array<std::uint8_t, kWidth>& columns,
                  std::vector<Area>& out, const std::array<RowSpan, kHeight>* spans = nullptr) {
  for (std::size_t band = 0; band < kHeight; band += kBand) {
    std::size_t y0 = kNoRow, y1 = 0;
    for (std::size_t y = band; y < band + kBand; ++y) {
      const std::size_t x0 = spans != nullptr ? (*spans)[y].x0 : 0;
      const std::size_t x1 = spans != nullptr ? (*spans)[y].x1 : kWidth;
      if (x0 >= x1) continue;
      const T* n = now + y * kWidth;
      T* w = was + y * kWidth;
      if (std::memcmp(n + x0, w + x0, (x1 - x0) * sizeof(T)) == 0) continue;
      if (y0 == kNoRow) {
        columns.fill(0);
        y0 = y;
      }
      y1 = y;
      for (std::size_t x = x0; x < x1; ++x) columns[x] |= static_cast<std::uint8_t>(n[x] != w[x]);
      std::memcpy(w + x0, n + x0, (x1 - x0) * sizeof(T));
    }
    if (y0 == kNoRow) continue;
    for (std::size_t x = 0; x < kWidth; ++x) {
      if (columns[x] == 0) continue;
      std::size_t last = x;
      for (std::size_t k = x + 1; k < kWidth && k <= last + kGap; ++k) {
        if (columns[k] != 0) last = k;
      }
      out.push_back({x, last, y0, y1});
      x = last;
    }
  }
}

// The window's part that shows a changed area of the frame: the picture columns and rows that
// sample any of its pixels. Empty (x0 > x1) when none does at this size.
Area picture_area(const PresentScratch& sc, const Area& a) {
  Area p{kNoRow, 0, kNoRow, 0};
  for (std::size_t x = a.x0; x <= a.x1; ++x) {
    p.x0 = std::min(p.x0, sc.column_reach[x].first);
    p.x1 = std::max(p.x1, sc.column_reach[x].last);
  }
  for (std::size_t y = a.y0; y <= a.y1; ++y) {
    p.y0 = std::min(p.y0, sc.row_reach[y].first);
    p.y1 = std::max(p.y1, sc.row_reach[y].last);
  }
  if (p.y0 > p.y1) p.x0 = kNoRow;
  return p;
}

}  // namespace

std::span<const WindowRect> Presenter::present_changes(std::span<const std::uint8_t> layer,
                                                       const Palette& palette, bool dedither,
                                                       std::span<std::uint32_t> window, int width,
                                                       int height, bool whole) {
  PresentScratch& sc = scratch();
  sc.changed.clear();
  const bool usable =
      width > 0 && height > 0 && layer.size() >= kFramePixels &&
      window.size() / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height);
  const bool same = usable && sc.shown_valid && sc.shown_width == width &&
                    sc.shown_height == height && sc.shown_dedither == dedither &&
                    sc.shown_palette == palette;
  sc.shown_image.resize(kFramePixels);
  sc.areas.clear();
  if (same && !whole) {
    if (dedither) {
      // The dedither again where the layer changed, then what that changed in colour.
      find_changes(layer.data(), sc.shown_layer.data(), sc.changed_columns, sc.areas);
      if (!sc.areas.empty()) {
        dedither_changes(sc, layer.data(), sc.lookup, sc.areas, sc.fresh_image.data(), sc.coloured);
        sc.areas.clear();
        find_changes(sc.fresh_image.data(), sc.shown_image.data(), sc.changed_columns, sc.areas,
                     &sc.coloured);
      }
    } else {
      find_changes(layer.data(), sc.shown_layer.data(), sc.changed_columns, sc.areas);
      for (const Area& a : sc.areas) {
        for (std::size_t y = a.y0; y <= a.y1; ++y) {
          for (std::size_t x = a.x0; x <= a.x1; ++x) {
            sc.shown_image[y * kWidth + x] = sc.lookup[layer[y * kWidth + x]];
          }
        }
      }
    }
  }
  std::size_t changed_pixels = 0;
  for (const Area& a : sc.areas) changed_pixels += (a.x1 - a.x0 + 1) * (a.y1 - a.y0 + 1);

  // Most of the picture new, or no picture to compare with: all of it.
  if (!same || whole || changed_pixels > kFramePixels / 2) {
    if (!same || whole) to_colour(layer, palette, dedither, sc.shown_image);
    scale_into(sc.shown_image, window, width, height);
    sc.shown_valid = usable;
    if (usable) {
      sc.shown_layer.assign(layer.begin(), layer.begin() + kFramePixels);
      if (dedither) sc.fresh_image = sc.shown_image;
      sc.shown_palette = palette;
      sc.lookup = make_lookup(palette);
      sc.shown_dedither = dedither;
      sc.shown_width = width;
      sc.shown_height = height;
      sc.changed.push_back({0, 0, width, height});
    }
    return sc.changed;
  }
  if (sc.areas.empty() || !prepare_geometry(sc, width, height)) return sc.changed;

  // Areas that meet one above the other with the same columns are written as one.
  // Turned into picture areas in place: an area is written only where one has been read.
  std::vector<Area>& picture = sc.areas;
  std::size_t kept = 0;
  for (const Area& a : sc.areas) {
    const Area p = picture_area(sc, a);
    if (p.x0 > p.x1) continue;
    const auto joins = std::find_if(
        picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(kept), [&p](const Area& q) {
          return q.x0 == p.x0 && q.x1 == p.x1 && p.y0 <= q.y1 + 1 && q.y0 <= p.y0;
        });
    if (joins != picture.begin() + static_cast<std::ptrdiff_t>(kept)) {
      joins->y1 = std::max(joins->y1, p.y1);
    } else {
      picture[kept++] = p;
    }
  }
  picture.resize(kept);
  const std::size_t ww = static_cast<std::size_t>(width);
  for (const Area& p : picture) {
    write_rows(sc, sc.shown_image.data(), window.data(), ww, p.y0, p.y1, p.x0, p.x1, false);
    sc.changed.push_back({static_cast<int>(sc.left + p.x0), static_cast<int>(sc.top + p.y0),
                          static_cast<int>(p.x1 - p.x0 + 1), static_cast<int>(p.y1 - p.y0 + 1)});
  }
  return sc.changed;
}

std::vector<std::uint32_t> to_colour(std::span<const std::uint8_t> layer, const Palette& palette,
                                     bool dedither) {
  std::vector<std::uint32_t> image(kFramePixels);
  Presenter().to_colour(layer, palette, dedither, image);
  return image;
}

}  // namespace ot
