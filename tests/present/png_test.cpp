/*
 * Checks the PNG encoder against the file layout byte by byte, then by decoding its output with
 * the test reader. A 640 x 480 truecolour image comes out as the signature, IHDR, one IDAT of
 * stored deflate blocks, and IEND, so every offset and size is fixed and checked directly. Indexed
 * images add PLTE and, when index 0 is transparent, tRNS before IDAT. The CRC-32 and Adler-32
 * helpers are checked against standard check values and a per-byte reference.
 */
#include "present/png.h"

#include <gtest/gtest.h>

#include "support/png_reader.h"

namespace ot {
namespace {

// Reads a big-endian 32-bit value, the byte order PNG uses for lengths, dimensions and CRCs.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(Png, ScreenshotLayoutAndStandardDecoding) {
  std::vector<std::uint32_t> image(640 * 480);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // An odd multiplier scatters neighbouring indices over different colours; the mask keeps the
    // 24 RGB bits.
    image[i] = static_cast<std::uint32_t>((i * 2654435761u) & 0x00FFFFFF);
  }
  const auto png = encode_png(image);
  // Each of 480 rows is a filter byte plus 640 * 3, 922,080 bytes; stored blocks of at most 65,535
  // make 14 full blocks and one of 4,590, so IDAT holds 922,080 + 15 * 5 + 2 + 4 = 922,161; adding
  // 8 + 25 + 12 + 12 framing bytes gives 922,218.
  ASSERT_EQ(png.size(), 922218u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  // IHDR type at 12, data at 16..28 (bit depth 8, colour type 2 for RGB), CRC at 29 over type and
  // data.
  EXPECT_EQ(be32(png, 8), 13u);
  EXPECT_EQ(be32(png, 16), 640u);
  EXPECT_EQ(be32(png, 20), 480u);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 2);
  EXPECT_EQ(be32(png, 29), crc32(std::span(png).subspan(12, 17)));
  EXPECT_EQ(be32(png, 33), 922161u);
  const std::vector<std::uint8_t> idat_start(png.begin() + 41, png.begin() + 48);
  // zlib header 78 01, then a non-final stored block with LEN FFFF and NLEN 0000.
  EXPECT_EQ(idat_start, (std::vector<std::uint8_t>{0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
  // The last stored block: header byte 1, LEN 4,590 and its complement.
  const std::size_t last = 41 + 2 + 14 * (5 + 65535);
  const std::vector<std::uint8_t> last_header(png.begin() + static_cast<std::ptrdiff_t>(last),
                                              png.begin() + static_cast<std::ptrdiff_t>(last + 5));
  // LEN and NLEN are least significant byte first.
  EXPECT_EQ(last_header, (std::vector<std::uint8_t>{0x01, 0xEE, 0x11, 0x11, 0xEE}));
  // IEND has no data, so its type sits just before its 4-byte CRC.
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");

  const auto decoded = test::decode_png(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 640u);
  EXPECT_EQ(decoded->height, 480u);
  EXPECT_FALSE(decoded->has_alpha);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // Decoded RGBA repacked as 0x00RRGGBB to compare with the input.
    const std::uint32_t got = std::uint32_t{decoded->rgba[4 * i]} << 16 |
                              std::uint32_t{decoded->rgba[4 * i + 1]} << 8 |
                              decoded->rgba[4 * i + 2];
    ASSERT_EQ(got, image[i]) << "pixel " << i;
  }
}

TEST(Png, OtherSizesAndAlpha) {
  const std::vector<std::uint8_t> rgba{1, 2, 3, 0, 10, 20, 30, 255, 200, 100, 50, 128};
  const auto png = encode_png(3, 1, PngColour::Rgba, rgba);
  const auto decoded = test::decode_png(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 1u);
  EXPECT_TRUE(decoded->has_alpha);
  EXPECT_EQ(decoded->rgba, rgba);
  EXPECT_TRUE(
      test::decode_png(encode_png(1, 1, PngColour::Rgb, std::vector<std::uint8_t>{9, 8, 7})));
}

TEST(Png, IndexedWithPaletteAndTransparentZero) {
  const std::vector<Colour> palette{{0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}, {0x01, 0x02, 0x03}};
  const std::vector<std::uint8_t> indices{2, 0, 1, 1, 0, 2};
  for (const bool transparent_zero : {false, true}) {
    SCOPED_TRACE(transparent_zero ? "tRNS" : "opaque");
    const auto png = encode_indexed_png(3, 2, palette, transparent_zero, indices);
    // PLTE at 33 holds 9 bytes for three entries, so with its CRC the next chunk's type lands at
    // 58.
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 3);
    EXPECT_EQ(be32(png, 33), 9u);
    EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "PLTE");
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + 41, png.begin() + 50),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF, 1, 2, 3}));
    EXPECT_EQ(std::string(png.begin() + 58, png.begin() + 62), transparent_zero ? "tRNS" : "IDAT");

    const auto decoded = test::decode_png(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->has_alpha, transparent_zero);
    std::vector<std::uint8_t> expected;
    for (const std::uint8_t index : indices) {
      const Colour& c = palette[index];
      expected.insert(
          expected.end(),
          {c.r, c.g, c.b, static_cast<std::uint8_t>(transparent_zero && index == 0 ? 0 : 255)});
    }
    EXPECT_EQ(decoded->rgba, expected);
  }
}

TEST(Png, Checksums) {
  const std::string_view text = "123456789";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(crc32(bytes), 0xCBF43926u);
  EXPECT_EQ(adler32(bytes), 0x091E01DEu);
  // Adler-32 starts from a = 1, b = 0, so empty input gives 1.
  EXPECT_EQ(adler32({}), 1u);
  const std::vector<std::uint8_t> ff(100000, 0xFF);  // many runs of the deferred modulo
  // This reference reduces after every byte.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : ff) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(adler32(ff), (b << 16) | a);
}

}  // namespace
}  // namespace ot
