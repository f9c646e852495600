// SPDX-License-Identifier: GPL-3.0-or-later
// A window's framebuffer surface as every backend keeps it: what must be shown again at the next
// present, and the buffer in our own memory for systems that take pixels from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace ot::platform {

// What a window must show again, in one place. Two reasons make it all of the picture:
// - exposed: the window system asked for it (a new window, uncovered, resized);
// - buffer_lost: the buffer was made anew (the first borrow, another size), so the screen and
//   the buffer agree nowhere until all of it has been shown.
// Either sets `whole` on the window's next RedrawRequested, so the app presents even when its
// picture did not change, and makes the next present show the whole buffer, whatever rectangles
// it names. That present clears both.
class RedrawFlags {
 public:
  void expose() { exposed_ = true; }
  void lose_buffer() { buffer_lost_ = true; }
  void presented() { exposed_ = buffer_lost_ = false; }

  [[nodiscard]] bool exposed() const { return exposed_; }
  [[nodiscard]] bool buffer_lost() const { return buffer_lost_; }
  [[nodiscard]] bool present_all() const { return exposed_ || buffer_lost_; }

 private:
  bool exposed_ = true;  // nothing has been shown yet
  bool buffer_lost_ = false;
};

// The part of `r` inside a buffer of `size`; none when nothing of it is.
[[nodiscard]] std::optional<Rect> clamp_to(const Rect& r, Size size);

// A buffer of 0x00RRGGBB pixels in our memory, shown by rectangles that the system copies out.
class OwnBuffer {
 public:
  // The buffer at `size`: kept when the size is the last one; otherwise made anew, all black,
  // and `redraw` learns that the buffer was lost.
  [[nodiscard]] EventLoop::Buffer borrow(Size size, RedrawFlags& redraw);
  void drop();

  [[nodiscard]] bool empty() const { return pixels_.empty(); }
  [[nodiscard]] Size size() const { return size_; }
  [[nodiscard]] std::span<const std::uint32_t> pixels() const { return pixels_; }

  // What a present shows: the changed rectangles clamped to the buffer, empty ones left out,
  // or the whole buffer when `redraw` or `all` asks for it or none are named. Clears `redraw`.
  // Valid until the next call.
  struct Showing {
    std::span<const Rect> rects;
    bool all = false;
  };
  [[nodiscard]] Showing to_show(std::span<const Rect> changed, RedrawFlags& redraw,
                                bool all = false);

 private:
  std::vector<std::uint32_t> pixels_;
  Size size_;
  std::vector<Rect> showing_;
};

// A window's surface: whether the app made one, what must be redrawn, and the own buffer
// (unused where the system lends its own memory).
struct Surface {
  bool exists = false;
  RedrawFlags redraw;
  OwnBuffer own;
};

}  // namespace ot::platform
