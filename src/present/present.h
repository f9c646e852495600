// SPDX-License-Identifier: GPL-3.0-or-later
// The presenter: the shown layer in colour, dedithered on request, scaled into a window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "assets/images.h"

namespace ot {

// A rectangle of the window buffer.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

// A rectangle of the 640 x 480 picture, its edges included.
struct PictureRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = -1;
  int y1 = -1;
  bool operator==(const PictureRect&) const = default;
};

class Presenter {
 public:
  Presenter();
  ~Presenter();
  Presenter(Presenter&&) noexcept;
  Presenter& operator=(Presenter&&) noexcept;

  // 640 x 480 palette indices -> 640 x 480 pixels 0x00RRGGBB; the dedither filter when asked.
  // Only the first 640 x 480 entries of either span are used; if either is shorter the image is
  // filled black.
  void to_colour(std::span<const std::uint8_t> layer, const Palette& palette, bool dedither,
                 std::span<std::uint32_t> image);

  // The colour image fitted into a width x height window buffer (0x00RRGGBB), aspect kept, with
  // black bars. The buffer is the first width x height pixels of `window`. With a width or height
  // that is not positive, a window span too short for width x height, or an image shorter than
  // 640 x 480, there is nothing to draw: every pixel of `window` is set black.
  void scale_into(std::span<const std::uint32_t> image, std::span<std::uint32_t> window, int width,
                  int height);

  // The shown layer into a window buffer that still holds what the last call of this function
  // wrote: only the parts of the picture that changed since are coloured, scaled and written,
  // and the window rectangles written are returned (none when nothing changed). The whole window
  // is written, and returned as one rectangle, on the first call, after a change of size,
  // palette or dedither, when `whole` is set (the buffer lost its content) and when most of the
  // picture changed, and after a call of to_colour on this presenter (whose dedither work it
  // shares). Either way the window holds what to_colour and scale_into would give.
  // With `may_differ`, the layer is compared with what the window shows only inside those
  // rectangles: the caller vouches that it is the same everywhere else.
  std::span<const WindowRect> present_changes(
      std::span<const std::uint8_t> layer, const Palette& palette, bool dedither,
      std::span<std::uint32_t> window, int width, int height, bool whole,
      std::optional<std::span<const PictureRect>> may_differ = std::nullopt);

  // Whether present_changes would write nothing for `layer`: the window shows it already, with
  // this palette and dedither, everywhere inside `may_differ` (where the caller vouches that it
  // can differ). Reads only those rectangles.
  bool shows_already(std::span<const std::uint8_t> layer, const Palette& palette, bool dedither,
                     std::span<const PictureRect> may_differ) const;

  // The layer that the window shows, as present_changes left it; empty before the first call
  // and after to_colour.
  std::span<const std::uint8_t> shown_layer() const;

 private:
  // What the window shows, the dedither's partners and the scaler's tables: kept between redraws,
  // so that presenting allocates nothing, and behind a pointer, so that a move is cheap.
  struct State;
  State& state();

  std::unique_ptr<State> state_;
};

// Convenience forms that allocate their result.
std::vector<std::uint32_t> to_colour(std::span<const std::uint8_t> layer, const Palette& palette,
                                     bool dedither);

}  // namespace ot
