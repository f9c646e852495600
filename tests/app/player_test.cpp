// SPDX-License-Identifier: GPL-3.0-or-later
// The player's window size on the primary monitor.
#include "app/player.h"

#include <gtest/gtest.h>

namespace ot {
namespace {

TEST(PlayerWindow, WholeMultiplesOfTheFrameByTheMonitor) {
  const struct {
    platform::Size monitor, window;
  } cases[] = {
      {{1920, 1080}, {640, 480}},  {{2560, 1440}, {1280, 960}}, {{3840, 2160}, {1920, 1440}},
      {{1024, 768}, {640, 480}},   {{800, 600}, {640, 480}},    {{640, 480}, {640, 480}},
      {{5120, 1200}, {1280, 960}}, {{0, 0}, {640, 480}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowed_size(c.monitor), c.window) << c.monitor.width << "x" << c.monitor.height;
  }
}

}  // namespace
}  // namespace ot
