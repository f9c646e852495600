// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shared/surface.h"

#include <algorithm>

namespace ot::platform {

// Clamps each edge on its own to 0..size, so a rectangle reaching past the buffer keeps its inside
// part: x -5, width 10 in width 8 gives x0 0, x1 5, so x 0, width 5.
std::optional<Rect> clamp_to(const Rect& r, Size size) {
  // In 64 bits: a far-off rectangle's right or bottom edge may not fit an int.
  const auto clamp = [](std::int64_t v, int high) {
    // A negative size counts as zero, so every rectangle then comes back none.
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::max(high, 0)));
  };
  const int x0 = clamp(r.x, size.width), x1 = clamp(std::int64_t{r.x} + r.width, size.width);
  const int y0 = clamp(r.y, size.height), y1 = clamp(std::int64_t{r.y} + r.height, size.height);
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

EventLoop::Buffer OwnBuffer::borrow(Size size, RedrawFlags& redraw) {
  EventLoop::Buffer buffer;
  buffer.kept = size_ == size;
  if (!buffer.kept) {
    // A negative width or height makes an empty buffer rather than a huge count.
    pixels_.assign(std::size_t(std::max(size.width, 0)) * std::size_t(std::max(size.height, 0)),
                   0u);
    size_ = size;
    redraw.lose_buffer();
  }
  buffer.pixels = pixels_;
  return buffer;
}

void OwnBuffer::drop() {
  pixels_ = {};
  size_ = {};
}

OwnBuffer::Showing OwnBuffer::to_show(std::span<const Rect> changed, RedrawFlags& redraw,
                                      bool all) {
  Showing out;
  // An empty list of changes means the whole buffer.
  out.all = all || redraw.present_all() || changed.empty();
  // The flags are cleared here, so the caller must show what comes back.
  redraw.presented();
  showing_.clear();
  if (out.all) {
    // On an empty buffer the whole rectangle clamps to none, and nothing is shown.
    if (const auto whole = clamp_to({0, 0, size_.width, size_.height}, size_)) {
      showing_.push_back(*whole);
    }
  } else {
    for (const Rect& r : changed) {
      if (const auto part = clamp_to(r, size_)) showing_.push_back(*part);
    }
  }
  // The span points into showing_, which the next call overwrites.
  out.rects = showing_;
  return out;
}

}  // namespace ot::platform
