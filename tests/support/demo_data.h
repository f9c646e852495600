// SPDX-License-Identifier: GPL-3.0-or-later
// Our demo data written where a test runs the player, and the pictures it must show first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "assets/images.h"

namespace ot::test {

struct DemoPictures {
  Palette palette;
  std::vector<std::uint32_t> intro;  // INTRO.SCR in colour, 640 x 480
};

// Writes TOBELUND.SCR, RESOURCE.MAP and RESOURCE.001 of the demo into `dir`.
DemoPictures write_demo(const std::filesystem::path& dir);

}  // namespace ot::test
