// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screenshot.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "present/present.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Red is the index itself, so all 256 colours differ and a wrong palette lookup shows up. Blue is
// i * 7 wrapped to a byte.
Palette test_palette() {
  Palette p;
  for (std::size_t i = 0; i < 256; ++i) {
    p.colours[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i * 7)};
  }
  return p;
}

// The top half is a checkerboard of indices 1 and 2, which dedithering can blend. The bottom half
// has 16 vertical bands, 40 pixels wide, holding indices 0 to 15.
std::vector<std::uint8_t> dithered_layer() {
  std::vector<std::uint8_t> layer(640 * 480);
  for (std::size_t y = 0; y < 480; ++y) {
    for (std::size_t x = 0; x < 640; ++x)
      layer[y * 640 + x] = static_cast<std::uint8_t>(y < 240 ? 1 + (x + y) % 2 : x / 40);
  }
  return layer;
}

TEST(Screenshot, Stems) {
  // The date and time are zero-padded, the year to four digits (999 becomes 0999), and the step
  // number is written in full decimal up to the largest 64-bit value.
  EXPECT_EQ(screenshot_stem({2025, 1, 2, 3, 4}, 0), "screenshot-20250102-0304-0");
  EXPECT_EQ(screenshot_stem({2024, 3, 5, 7, 9}, 1234), "screenshot-20240305-0709-1234");
  EXPECT_EQ(screenshot_stem({999, 12, 31, 23, 59}, 18446744073709551615ull),
            "screenshot-09991231-2359-18446744073709551615");
}

TEST(Screenshot, WritesRawAndViewFiles) {
  TempDir dir;
  const auto layer = dithered_layer();
  const Palette palette = test_palette();
  const std::string stem = (dir / "screenshot-20250102-0304-7").string();

  testing::internal::CaptureStderr();
  save_screenshot(dir.path(), layer, palette, false, {2025, 1, 2, 3, 4}, 7);
  // One line per file goes to stderr, the raw picture first and then the view.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "saved " + stem + "-raw.png\nsaved " + stem + "-view.png\n");
  const auto raw = test::read_file(stem + "-raw.png");
  const auto view = test::read_file(stem + "-view.png");
  ASSERT_EQ(raw.size(), 922218u);
  EXPECT_EQ(raw, view);  // no dedithering: the same picture
  // Seven bytes at a fixed offset are compared exactly, so a change in how the picture data is
  // encoded fails here even if it still decodes.
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin() + 41, raw.begin() + 48),
            (std::vector<std::uint8_t>{0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
  const auto decoded = test::decode_png(raw);
  ASSERT_TRUE(decoded);
  // Pixel (123, 300) is in the bottom half, band 123 / 40 = 3. Decoded pixels take four bytes
  // each, and red and blue are checked against palette entry 3.
  const Colour c = palette.colours[layer[640 * 300 + 123]];
  EXPECT_EQ(decoded->rgba[4 * (640 * 300 + 123)], c.r);
  EXPECT_EQ(decoded->rgba[4 * (640 * 300 + 123) + 2], c.b);

  // With dedithering the view is the presented picture; the raw one stays the palette colours.
  testing::internal::CaptureStderr();
  // Saving again under the same stem overwrites both files. The raw file must come out byte for
  // byte as before.
  save_screenshot(dir.path(), layer, palette, true, {2025, 1, 2, 3, 4}, 7);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::read_file(stem + "-raw.png"), raw);
  const auto dedithered = test::read_file(stem + "-view.png");
  EXPECT_NE(dedithered, raw);
  const auto view_pixels = test::decode_png(dedithered);
  const auto expected = to_colour(layer, palette, true);
  ASSERT_TRUE(view_pixels);
  // Every 997th pixel is sampled. The decoded red, green and blue are packed as 0xRRGGBB to match
  // to_colour's values.
  for (std::size_t i = 0; i < expected.size(); i += 997) {
    EXPECT_EQ(std::uint32_t{view_pixels->rgba[4 * i]} << 16 |
                  std::uint32_t{view_pixels->rgba[4 * i + 1]} << 8 | view_pixels->rgba[4 * i + 2],
              expected[i]);
  }
}

TEST(Screenshot, UnwritableDirectoryGivesTwoWarnings) {
  TempDir dir;
  const fs::path gone = dir / "gone";
  testing::internal::CaptureStderr();
  // The missing directory is not created, and each of the two files gets its own warning carrying
  // the system's error text.
  save_screenshot(gone, dithered_layer(), test_palette(), false, {2025, 1, 2, 3, 4}, 0);
  const std::string base = (gone / "screenshot-20250102-0304-0").string();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: cannot save " + base +
                "-raw.png: No such file or directory\nwarning: cannot save " + base +
                "-view.png: No such file or directory\n");
}

#ifndef _WIN32
// A write that fails part-way (a full disk; here the process's file size limit) leaves no file,
// not a broken picture, and says which file it could not save.
TEST(Screenshot, AFailedWriteLeavesNoFile) {
  TempDir dir;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 64 * 1024;  // far less than a picture
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
  // process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  save_screenshot(dir.path(), dithered_layer(), test_palette(), false, {2025, 1, 2, 3, 4}, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // The old limit and handler are restored before any check, so a failure here cannot leave the
  // limit in place for later tests.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  const std::string base = (dir / "screenshot-20250102-0304-0").string();
  EXPECT_EQ(err, "warning: cannot save " + base +
                     "-raw.png: File too large\nwarning: cannot save " + base +
                     "-view.png: File too large\n");
  // The partly written files are removed, so the directory stays empty.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}
#endif

TEST(Screenshot, FallsBackToTheNextDirectory) {
  TempDir dir;
  const fs::path gone = dir / "gone";
  // Directories are tried in order. The first missing one is skipped without a warning and without
  // being created.
  const std::vector<fs::path> directories{gone, dir.path()};
  testing::internal::CaptureStderr();
  save_screenshot(directories, dithered_layer(), test_palette(), false, {2025, 1, 2, 3, 4}, 0);
  const std::string base = (dir / "screenshot-20250102-0304-0").string();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "saved " + base + "-raw.png\nsaved " + base + "-view.png\n");
  EXPECT_FALSE(fs::exists(gone));

  // Nowhere to write: the warnings name the last directory tried.
  const std::vector<fs::path> neither{gone, dir / "also-gone"};
  testing::internal::CaptureStderr();
  // Only the last directory's failure is reported, once per file.
  save_screenshot(neither, dithered_layer(), test_palette(), false, {2025, 1, 2, 3, 4}, 0);
  const std::string last = (dir / "also-gone" / "screenshot-20250102-0304-0").string();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: cannot save " + last +
                "-raw.png: No such file or directory\nwarning: cannot save " + last +
                "-view.png: No such file or directory\n");
}

}  // namespace
}  // namespace ot
