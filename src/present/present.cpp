// SPDX-License-Identifier: GPL-3.0-or-later
// The presenter: its record of what the window shows, the changes found against it, and whether a
// redraw writes the whole window or only the parts that changed.
#include "present/present.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "present/area.h"
#include "present/dedither.h"
#include "present/scaler.h"

namespace ot {

namespace {

constexpr std::size_t kWidth = kFrameWidth;
constexpr std::size_t kHeight = kFrameHeight;
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// Changes are looked for in bands of source rows; within a band, columns that changed are taken
// together unless this many in a row did not (then the band gives two areas).
constexpr std::size_t kBand = 8;
constexpr std::size_t kGap = 32;

// The areas where `now` differs from `was`, band by band: in each band the rows that changed, and
// the columns that changed in any of them. `was` becomes `now`. With `spans`, `now` can differ
// only there.
template <class T>
void find_changes(const T* now, T* was, std::array<std::uint8_t, kWidth>& columns,
                  std::vector<Area>& out, const RowSpans* spans = nullptr) {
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

// What the window shows, as the last presenting left it: the layer, its colours, and the
// palette, dedither and window size they were made with. Presenting by changes is right only
// while `valid`; anything else that uses the dedither's partners clears it.
struct ShownPicture {
  std::vector<std::uint8_t> layer;
  std::vector<std::uint32_t> image;
  // With dedither, the dedither's output for `layer` in full: a dedither by changes rewrites
  // only pieces of it, and those are compared with `image`.
  std::vector<std::uint32_t> dedithered;
  Palette palette;
  ColourLookup lookup{};
  bool dedither = false;
  bool valid = false;
  int width = 0;
  int height = 0;
};

}  // namespace

struct Presenter::State {
  ShownPicture shown;
  Dedither dedither;
  Scaler scaler;
  // Scratch of one redraw: the changes found, the columns of a band that changed, where the
  // dedither by changes coloured, and the window rectangles written.
  std::vector<Area> areas;
  std::array<std::uint8_t, kWidth> changed_columns{};
  RowSpans coloured{};
  RowSpans may_differ{};
  std::vector<WindowRect> changed;
};

Presenter::Presenter() : state_(std::make_unique<State>()) {}
Presenter::~Presenter() = default;
Presenter::Presenter(Presenter&&) noexcept = default;
Presenter& Presenter::operator=(Presenter&&) noexcept = default;

Presenter::State& Presenter::state() {
  if (!state_) state_ = std::make_unique<State>();  // a moved-from presenter
  return *state_;
}

void Presenter::to_colour(std::span<const std::uint8_t> layer, const Palette& palette,
                          bool dedither, std::span<std::uint32_t> image) {
  State& st = state();
  st.shown.valid = false;  // the dedither's partners no longer belong to what the window shows
  if (layer.size() < kFramePixels || image.size() < kFramePixels) {
    std::fill(image.begin(), image.end(), 0u);
    return;
  }
  const std::uint8_t* in = layer.data();
  std::uint32_t* out = image.data();
  const ColourLookup lut = make_lookup(palette);
  if (!dedither) {
    for (std::size_t i = 0; i < kFramePixels; ++i) out[i] = lut[in[i]];
    return;
  }
  st.dedither.whole(in, lut, out);
}

void Presenter::scale_into(std::span<const std::uint32_t> image, std::span<std::uint32_t> window,
                           int width, int height) {
  state().scaler.scale_into(image, window, width, height);
}

namespace {

// Each row's columns from the leftmost to the rightmost rectangle that crosses it.
void row_spans_of(std::span<const PictureRect> rects, RowSpans& spans) {
  spans.fill(RowSpan{});
  for (const PictureRect& r : rects) {
    const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, static_cast<int>(kWidth) - 1);
    const int y0 = std::max(r.y0, 0), y1 = std::min(r.y1, static_cast<int>(kHeight) - 1);
    if (x0 > x1) continue;
    for (int y = y0; y <= y1; ++y) {
      RowSpan& s = spans[static_cast<std::size_t>(y)];
      s.x0 = std::min(s.x0, static_cast<std::size_t>(x0));
      s.x1 = std::max(s.x1, static_cast<std::size_t>(x1) + 1);
    }
  }
}

}  // namespace

std::span<const std::uint8_t> Presenter::shown_layer() const {
  if (!state_ || !state_->shown.valid) return {};
  return state_->shown.layer;
}

bool Presenter::shows_already(std::span<const std::uint8_t> layer, const Palette& palette,
                              bool dedither, std::span<const PictureRect> may_differ) const {
  if (!state_ || !state_->shown.valid || layer.size() < kFramePixels ||
      state_->shown.dedither != dedither || state_->shown.palette != palette) {
    return false;
  }
  const std::vector<std::uint8_t>& shown = state_->shown.layer;
  for (const PictureRect& r : may_differ) {
    const int x0 = std::max(r.x0, 0);
    const int x1 = std::min(r.x1, static_cast<int>(kWidth) - 1);
    if (x0 > x1) continue;
    for (int y = std::max(r.y0, 0); y <= std::min(r.y1, static_cast<int>(kHeight) - 1); ++y) {
      const std::size_t at = std::size_t(y) * kWidth + std::size_t(x0);
      if (std::memcmp(layer.data() + at, shown.data() + at, std::size_t(x1 - x0 + 1)) != 0) {
        return false;
      }
    }
  }
  return true;
}

std::span<const WindowRect> Presenter::present_changes(
    std::span<const std::uint8_t> layer, const Palette& palette, bool dedither,
    std::span<std::uint32_t> window, int width, int height, bool whole,
    std::optional<std::span<const PictureRect>> may_differ) {
  State& st = state();
  st.changed.clear();
  const bool usable =
      width > 0 && height > 0 && layer.size() >= kFramePixels &&
      window.size() / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height);
  const bool same = usable && st.shown.valid && st.shown.width == width &&
                    st.shown.height == height && st.shown.dedither == dedither &&
                    st.shown.palette == palette;
  st.shown.image.resize(kFramePixels);
  st.areas.clear();
  if (same && !whole) {
    const RowSpans* layer_spans = nullptr;
    if (may_differ) {
      row_spans_of(*may_differ, st.may_differ);
      layer_spans = &st.may_differ;
    }
    if (dedither) {
      // The dedither again where the layer changed, then what that changed in colour.
      find_changes(layer.data(), st.shown.layer.data(), st.changed_columns, st.areas, layer_spans);
      if (!st.areas.empty()) {
        st.dedither.changes(layer.data(), st.shown.lookup, st.areas, st.shown.dedithered.data(),
                            st.coloured);
        st.areas.clear();
        find_changes(st.shown.dedithered.data(), st.shown.image.data(), st.changed_columns,
                     st.areas, &st.coloured);
      }
    } else {
      find_changes(layer.data(), st.shown.layer.data(), st.changed_columns, st.areas, layer_spans);
      for (const Area& a : st.areas) {
        for (std::size_t y = a.y0; y <= a.y1; ++y) {
          for (std::size_t x = a.x0; x <= a.x1; ++x) {
            st.shown.image[y * kWidth + x] = st.shown.lookup[layer[y * kWidth + x]];
          }
        }
      }
    }
  }
  std::size_t changed_pixels = 0;
  for (const Area& a : st.areas) changed_pixels += (a.x1 - a.x0 + 1) * (a.y1 - a.y0 + 1);

  // Most of the picture new, or no picture to compare with: all of it.
  if (!same || whole || changed_pixels > kFramePixels / 2) {
    if (!same || whole) to_colour(layer, palette, dedither, st.shown.image);
    scale_into(st.shown.image, window, width, height);
    st.shown.valid = usable;
    if (usable) {
      st.shown.layer.assign(layer.begin(), layer.begin() + kFramePixels);
      if (dedither) st.shown.dedithered = st.shown.image;
      st.shown.palette = palette;
      st.shown.lookup = make_lookup(palette);
      st.shown.dedither = dedither;
      st.shown.width = width;
      st.shown.height = height;
      st.changed.push_back({0, 0, width, height});
    }
    return st.changed;
  }
  if (st.areas.empty() || !st.scaler.fit(width, height)) return st.changed;

  // Areas that meet one above the other with the same columns are written as one.
  // Turned into picture areas in place: an area is written only where one has been read.
  std::vector<Area>& picture = st.areas;
  std::size_t kept = 0;
  for (const Area& a : st.areas) {
    const Area p = st.scaler.picture_area(a);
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
    st.scaler.write_area(st.shown.image.data(), window.data(), ww, p);
    st.changed.push_back({static_cast<int>(st.scaler.left() + p.x0),
                          static_cast<int>(st.scaler.top() + p.y0),
                          static_cast<int>(p.x1 - p.x0 + 1), static_cast<int>(p.y1 - p.y0 + 1)});
  }
  return st.changed;
}

std::vector<std::uint32_t> to_colour(std::span<const std::uint8_t> layer, const Palette& palette,
                                     bool dedither) {
  std::vector<std::uint32_t> image(kFramePixels);
  Presenter().to_colour(layer, palette, dedither, image);
  return image;
}

}  // namespace ot
