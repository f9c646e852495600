// SPDX-License-Identifier: GPL-3.0-or-later
// A part of the frame, or of the picture in the window, that the presenter's rooms hand around.
#pragma once

#include <cstddef>

namespace ot {

// First to last column (x0, x1) and first to last row (y0, y1), all included.
struct Area {
  std::size_t x0, x1, y0, y1;
};

}  // namespace ot
