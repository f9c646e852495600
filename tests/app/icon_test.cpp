// SPDX-License-Identifier: GPL-3.0-or-later
// The window icon, the Windows icon file made from it for the programs' resources, and the
// icon theme's sizes.
#include "app/icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>
#include <utility>

#include "authoring/byte_writer.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

// An .ico of one 64 x 64 picture, 32 bits a pixel: a bottom-up BGRA bitmap with its (empty)
// AND mask, alpha doing the work.
std::vector<std::uint8_t> ico_file(std::span<const std::uint8_t> rgba) {
  constexpr std::uint32_t kImage = 40 + kIconSize * kIconSize * 4 + kIconSize * kIconSize / 8;
  authoring::ByteWriter w;
  w.u16(0).u16(1).u16(1);                                      // icon directory, one entry
  w.u8(kIconSize).u8(kIconSize).u8(0).u8(0).u16(1).u16(32);    // size, colours, planes, bits
  w.u32(kImage).u32(22);                                       // bytes and where they start
  w.u32(40).u32(kIconSize).u32(2 * kIconSize).u16(1).u16(32);  // header: height counts the mask
  w.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  for (int y = kIconSize - 1; y >= 0; --y) {
    for (int x = 0; x < kIconSize; ++x) {
      const auto* p = &rgba[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      w.u8(p[2]).u8(p[1]).u8(p[0]).u8(p[3]);
    }
  }
  w.zeros(kIconSize * kIconSize / 8);
  return w.take();
}

TEST(Icon, DrawnAndInTheResources) {
  const auto rgba = icon_rgba();
  ASSERT_EQ(rgba.size(), std::size_t{kIconSize} * kIconSize * 4);
  // Round: the corners are transparent, the middle is not.
  EXPECT_EQ(rgba[3], 0);
  EXPECT_EQ(rgba[(32 * kIconSize + 32) * 4 + 3], 255);

  // The programs' icon resource is this picture. After a change to the drawing, write it again
  // with OT_UPDATE_ICON=1 build/dev/tests/app_tests --gtest_filter=Icon.*
  const std::filesystem::path file =
      std::filesystem::path(OT_SOURCE_DIR) / "src/programs/windows/open-tobelund.ico";
  const std::vector<std::uint8_t> expected = ico_file(rgba);
  if (std::getenv("OT_UPDATE_ICON") != nullptr) {
    test::write_file(file, expected);
    GTEST_SKIP() << "rewrote " << file;
  }
  EXPECT_EQ(test::read_file(file), expected);
}

using Pixel = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>;

Pixel pixel_at(std::span<const std::uint8_t> rgba, int size, int x, int y) {
  const auto* p = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

std::set<Pixel> colours_of(std::span<const std::uint8_t> rgba) {
  std::set<Pixel> colours;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    colours.insert({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
  }
  return colours;
}

// Every size shows the whole scene (rim, sky, sun, palm, sand, sea, foam) in the 64 x 64's
// colours, hard-edged and round: a size drawn by hand cannot lose a part or gain a stray colour.
TEST(Icon, EveryThemeSizeShowsTheWholeSceneInTheIconsColours) {
  const std::set<Pixel> colours = colours_of(icon_rgba());
  ASSERT_EQ(colours.size(), 9u);  // eight colours and clear
  for (const int size : kThemeIconSizes) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> rgba = icon_rgba(size);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size * size * 4));
    EXPECT_EQ(colours_of(rgba), colours);
    for (const auto& [x, y] :
         {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
      EXPECT_EQ(std::get<3>(pixel_at(rgba, size, x, y)), 0) << x << "," << y;
    }
    EXPECT_EQ(std::get<3>(pixel_at(rgba, size, size / 2, size / 2)), 255);
  }
  for (const int size : {0, 24, 100, 512}) EXPECT_TRUE(icon_rgba(size).empty()) << size;
}

// The large sizes are the 64 x 64 as pixel art: each of its pixels a square of one colour.
TEST(Icon, LargeSizesEnlargeEachPixelToASquare) {
  const auto icon = icon_rgba();
  const std::vector<std::uint8_t> same = icon_rgba(kIconSize);
  EXPECT_TRUE(std::equal(icon.begin(), icon.end(), same.begin(), same.end()));
  for (const int factor : {2, 4}) {
    const int size = kIconSize * factor;
    const std::vector<std::uint8_t> rgba = icon_rgba(size);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size * size * 4));
    int wrong = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        wrong += pixel_at(rgba, size, x, y) != pixel_at(icon, kIconSize, x / factor, y / factor);
      }
    }
    EXPECT_EQ(wrong, 0) << "at " << size;
  }
}

}  // namespace
}  // namespace ot
