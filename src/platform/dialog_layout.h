// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's geometry at a DPI: sizes given at 96 DPI, scaled and rounded to the
// nearest pixel, halves truncated. Plain arithmetic, checked on every system.
#pragma once

#include <array>
#include <string_view>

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
  std::array<DialogControl, 9> controls;  // in creation order
};

inline constexpr int kSwitchFirstId = 101;  // Background; then Clouds, Waves, Sounds, Dedither,
                                            // Soft audio
inline constexpr int kOkId = 1;
inline constexpr int kCancelId = 2;

constexpr DialogLayout dialog_layout(int dpi) {
  const auto s = [dpi](int v) { return dialog_scale(dpi, v); };
  const int cw = s(280);
  const int ch = s(236);
  const int box_x = (cw - s(110)) / 2;
  const int bx = (cw - (s(12) + 2 * s(76))) / 2;
  constexpr unsigned kCentred = 0x1;
  constexpr unsigned kCheckBox = 0x10003;  // tab stop, auto check box
  constexpr unsigned kDefault = 0x10001;   // tab stop, default push button
  constexpr unsigned kPush = 0x10000;      // tab stop, push button
  const auto box = [&](std::string_view text, int k) {
    return DialogControl{"BUTTON", text, kSwitchFirstId + k, kCheckBox, box_x, s(40) + k * s(24),
                         s(110),   s(20)};
  };
  return {cw,
          ch,
          {{{"STATIC", "Choose which features are enabled:", -1, kCentred, s(16), s(14),
             cw - 2 * s(16), s(18)},
            box("Background", 0),
            box("Clouds", 1),
            box("Waves", 2),
            box("Sounds", 3),
            box("Dedither", 4),
            box("Soft audio", 5),
            {"BUTTON", "OK", kOkId, kDefault, bx, s(194), s(76), s(26)},
            {"BUTTON", "Cancel", kCancelId, kPush, bx + s(76) + s(12), s(194), s(76), s(26)}}}};
}

}  // namespace ot::platform
