// SPDX-License-Identifier: GPL-3.0-or-later
// The picture layers and the drawing primitives of the engine.
//
// Every primitive runs to completion and never fails: whatever falls outside the screen or the
// clip rectangle is silently left alone. Coordinates and sizes are signed 32-bit values that come
// straight from scripts, so every sum is formed in 64 bits. Nothing here allocates except
// save_zone.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "assets/images.h"
#include "assets/ttm_language.h"

namespace ot {

inline constexpr std::int32_t kLayerWidth = kFrameWidth;
inline constexpr std::int32_t kLayerHeight = kFrameHeight;
inline constexpr std::size_t kLayerSize = kFramePixels;

// Inclusive rectangle. Its default is the whole screen.
struct ClipRect {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = kLayerWidth - 1;
  std::int32_t y1 = kLayerHeight - 1;
  bool operator==(const ClipRect&) const = default;
};

// A few on-screen rectangles that together cover every pixel added to them, perhaps more: past
// its room, or where two would cost no more as one, rectangles are joined into their bounds.
class DamageList {
 public:
  // The rectangle limited to the screen; an empty one adds nothing.
  void add(const ClipRect& rect);
  void add(const DamageList& other) {
    if (count_ == 0) {
      *this = other;  // already joined as far as it goes
      return;
    }
    for (const ClipRect& r : other.rects()) add(r);
  }
  void add_all() {
    rects_[0] = ClipRect{};
    count_ = 1;
  }
  void clear() { count_ = 0; }
  bool empty() const { return count_ == 0; }
  std::span<const ClipRect> rects() const { return {rects_.data(), count_}; }

 private:
  static constexpr std::size_t kRoom = 24;
  std::array<ClipRect, kRoom> rects_{};
  std::size_t count_ = 0;
};

// 640 x 480 palette indices, row-major, top row first: pixel (x, y) is byte y * 640 + x.
// The buffer is allocated once and never resized; swap exchanges two layers without copying.
// A moved-from layer may only be assigned to or destroyed.
// The layer also keeps where it was written since `clear_written`: every primitive below marks
// what it touched, so the engine can mend only those parts. A write through at(), data() or
// pixels() must be marked by hand.
class Layer {
 public:
  Layer() : pixels_(kLayerSize, 0) {}

  std::span<std::uint8_t, kLayerSize> pixels() {
    return std::span<std::uint8_t, kLayerSize>(pixels_);
  }
  std::span<const std::uint8_t, kLayerSize> pixels() const {
    return std::span<const std::uint8_t, kLayerSize>(pixels_);
  }
  std::uint8_t* data() { return pixels_.data(); }
  const std::uint8_t* data() const { return pixels_.data(); }

  // Unchecked access; x in 0..639, y in 0..479.
  std::uint8_t& at(std::int32_t x, std::int32_t y) { return pixels_[index(x, y)]; }
  std::uint8_t at(std::int32_t x, std::int32_t y) const { return pixels_[index(x, y)]; }

  void fill(std::uint8_t value);
  // The whole of `other` copied in; no allocation.
  void copy_from(const Layer& other);
  // Those rectangles of `source` copied in, and not marked.
  void restore_from(const Layer& source, std::span<const ClipRect> rects);

  void mark(const ClipRect& rect) { written_.add(rect); }
  void mark(const DamageList& rects) { written_.add(rects); }
  const DamageList& written() const { return written_; }
  void clear_written() { written_.clear(); }

  void swap(Layer& other) noexcept {
    pixels_.swap(other.pixels_);
    std::swap(written_, other.written_);
  }
  friend void swap(Layer& a, Layer& b) noexcept { a.swap(b); }

  // The pixels alone.
  bool operator==(const Layer& other) const { return pixels_ == other.pixels_; }

 private:
  static std::size_t index(std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(kLayerWidth) +
           static_cast<std::size_t>(x);
  }

  std::vector<std::uint8_t> pixels_;
  DamageList written_;
};

// The 32-bit value nearest to `v`: script coordinates are summed in 64 bits and brought back so.
constexpr std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Which of the engine's three layers a zone-copy layer number names.
enum class LayerRole : std::uint8_t { Shown, Background, Frame };

// 0 = shown, 2 = background, any other value = frame.
constexpr LayerRole layer_role(std::int32_t id) {
  if (id == 0) return LayerRole::Shown;
  if (id == 2) return LayerRole::Background;
  return LayerRole::Frame;
}

// The engine's three planes: a tick draws into `frame`, `background` is the static picture of the
// moment, `shown` is the last finished frame.
struct Layers {
  Layer frame;
  Layer background;
  Layer shown;

  Layer& get(LayerRole role);
  const Layer& get(LayerRole role) const;
  Layer& by_id(std::int32_t id) { return get(layer_role(id)); }
};

// The drawing settings of one animation thread.
struct DrawState {
  ClipRect clip{};
  bool clip_set = true;
  std::uint8_t foreground = 15;
  std::uint8_t background = 15;
  bool once_only = false;  // set once the thread's current instruction range has run

  void reset() { *this = DrawState{}; }
  bool operator==(const DrawState&) const = default;
};

// The rectangle limited to the screen (it may come out empty: x0 > x1 or y0 > y1).
ClipRect limit_to_screen(const ClipRect& rect);

// The thread's clip while its clip-set flag is on, the default one otherwise; limited to the
// screen.
ClipRect effective_clip(const DrawState& state);

// Pixels kept by save_zone: the rectangle as computed (not limited to the screen) and the bytes of
// its on-screen part, row by row.
struct SavedZone {
  ClipRect rect;
  std::vector<std::uint8_t> bytes;
  bool operator==(const SavedZone&) const = default;
};

// The primitives. `clip` may be any rectangle; it is always limited to the screen again.
void plot(Layer& layer, std::int32_t x, std::int32_t y, std::uint8_t colour, const ClipRect& clip);

// From (x1, y1) towards (x2, y2).
// 1992: the end point itself is never drawn, so equal points draw nothing.
void draw_line(Layer& layer, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               std::uint8_t colour, const ClipRect& clip);

// Filled rectangle with a one-pixel border; where the clip cuts it no new border appears.
void draw_box(Layer& layer, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              std::uint8_t border, std::uint8_t fill, const ClipRect& clip);

// The one-pixel border of the rectangle only.
void draw_outline(Layer& layer, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  std::uint8_t colour, const ClipRect& clip);

// Disc of diameter 2 * (d >> 1) in the square with top-left corner (x, y): inside pixels whose four
// neighbours are inside too get `fill`, the others `rim`.
void draw_disc(Layer& layer, std::int32_t x, std::int32_t y, std::int32_t d, std::uint8_t rim,
               std::uint8_t fill, const ClipRect& clip);

inline constexpr std::uint32_t kBlitUpsideDown = 1;
inline constexpr std::uint32_t kBlitMirrored = 2;

// The sprite with its top-left corner at (x, y); value 0 is transparent. A sprite whose pixels do
// not cover width x height draws nothing.
void blit(Layer& layer, const Sprite& sprite, std::int32_t x, std::int32_t y, std::uint32_t flags,
          const ClipRect& clip);

// The guard of save_zone and restore_zone: w > 0, h > 0, x + w <= 640, y + h <= 480.
// 1992: only the far edges are held to the screen; the near ones may lie off it.
bool zone_arguments_valid(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// Replaces `zone` with the layer's pixels of the rectangle (when the guard passes).
void save_zone(const Layer& frame, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
               std::optional<SavedZone>& zone);

// Writes `zone` back at its own rectangle: as many whole rows as the bytes hold and the rectangle
// allows.
// 1992: x, y, w, h only pass the guard; they are not used otherwise.
void restore_zone(Layer& frame, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  const std::optional<SavedZone>& zone);

// Copies the rectangle's on-screen rows between two different layers; no clip.
void copy_zone(const Layer& source, Layer& destination, std::int32_t x, std::int32_t y,
               std::int32_t w, std::int32_t h);

// The image's top-left 640 x 480 (or less) into the layer from pixel (0, 0); the rest stays.
void paste_screen(Layer& layer, const ScreenImage& image);

// The drawing origin: scene drawing is relative to the island.
struct DrawOrigin {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool operator==(const DrawOrigin&) const = default;
};

// Adds the origin to the arguments that the opcode's row names (saturating at the 32-bit range);
// arguments past the end of `args` are ignored.
void apply_origin(std::uint16_t opcode, std::span<std::int32_t> args, DrawOrigin origin);

}  // namespace ot
