// The window icon, and the Windows icon file made from it for the programs' resources.
#include "app/icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

}  // namespace
}  // namespace ot
