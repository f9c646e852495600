// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's geometry at a DPI: sizes given at 96 DPI, scaled and rounded to the
// nearest pixel, halves truncated. Plain arithmetic, checked on every system.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace ot::platform {

constexpr int dialog_scale(int dpi, int v) {
  return (dpi * v + 48) / 96;
}

struct DialogControl {
  std::string_view class_name;
  std::string_view text;
  int id;
  unsigned style;  // besides child and visible
  int x, y, width, height;
};

struct DialogLayout {
  int client_width;
  int client_height;
  std::vector<DialogControl> controls;  // in creation order: the prompt, a box a label, OK, Cancel
};

inline constexpr int kSwitchFirstId = 101;  // the first label's box; the next ones count up
inline constexpr int kOkId = 1;
inline constexpr int kCancelId = 2;

// The boxes are stacked in the order of `labels`, the buttons below the last.
inline DialogLayout dialog_layout(int dpi, std::span<const std::string_view> labels) {
  const auto s = [dpi](int v) { return dialog_scale(dpi, v); };
  const int count = static_cast<int>(labels.size());
  const int buttons_y = 40 + count * 24 + 10;  // at 96 DPI
  const int cw = s(280);
  const int ch = s(buttons_y + 26 + 16);
  const int box_x = (cw - s(110)) / 2;
  const int bx = (cw - (s(12) + 2 * s(76))) / 2;
  constexpr unsigned kCentred = 0x1;
  constexpr unsigned kCheckBox = 0x10003;  // tab stop, auto check box
  constexpr unsigned kDefault = 0x10001;   // tab stop, default push button
  constexpr unsigned kPush = 0x10000;      // tab stop, push button
  DialogLayout layout{cw, ch, {}};
  layout.controls.push_back({"STATIC", "Choose which features are enabled:", -1, kCentred, s(16),
                             s(14), cw - 2 * s(16), s(18)});
  for (int k = 0; k < count; ++k) {
    layout.controls.push_back({"BUTTON", labels[static_cast<std::size_t>(k)], kSwitchFirstId + k,
                               kCheckBox, box_x, s(40) + k * s(24), s(110), s(20)});
  }
  layout.controls.push_back({"BUTTON", "OK", kOkId, kDefault, bx, s(buttons_y), s(76), s(26)});
  layout.controls.push_back(
      {"BUTTON", "Cancel", kCancelId, kPush, bx + s(76) + s(12), s(buttons_y), s(76), s(26)});
  return layout;
}

}  // namespace ot::platform
