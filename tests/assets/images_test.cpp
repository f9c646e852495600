// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/images.h"

#include <gtest/gtest.h>

#include "authoring/archive_writer.h"
#include "authoring/byte_writer.h"
#include "authoring/compress.h"
#include "authoring/image_writer.h"
#include "support/bytes.h"
#include "support/printers.h"

namespace ot {
namespace {

using authoring::chunk;
using authoring::concat;
using Buffer = std::vector<std::uint8_t>;

// Serialises the resources with the authoring writer and reopens them through open_archive, so
// every test reads an archive built the same way as real data; value() is taken directly because a
// failure to open would mean the helper itself is broken.
ResourceArchive archive_of(std::vector<authoring::ArchiveResource> resources) {
  auto files = authoring::write_archive(resources);
  return open_archive(files.map, std::move(files.data)).value();
}

// Lays out an INF: chunk as a u16 frame count, then every width, then every height, not
// interleaved width/height pairs; {{3,1},{2,1}} becomes 2, 3, 2, 1, 1.
Buffer info_chunk(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> sizes) {
  authoring::ByteWriter w;
  w.u16(static_cast<std::uint32_t>(sizes.size()));
  for (auto [width, height] : sizes) w.u16(width);
  for (auto [width, height] : sizes) w.u16(height);
  return chunk("INF:", w.view());
}

TEST(Palette, ComponentsWidenFromSixBits) {
  // The two PAL names are looked up below in other letter cases, so lookup ignores case while
  // error messages echo the name as the caller spelled it.
  const auto archive = archive_of({{"SHORT.PAL", chunk("VGA:", test::bytes_of("\x3F\x20\xFF"))},
                                   {"NOVGA.PAL", chunk("INF:", {})}});
  const Palette p = load_palette(archive, "short.pal").value();
  // Widening is c << 2 | c >> 4: 0x3F gives 252 | 3 = 255 and 0x20 gives 128 | 2 = 130; entries
  // past the three given bytes stay black.
  EXPECT_EQ(p.colours[0], (Colour{255, 130, 255}));
  EXPECT_EQ(p.colours[1], (Colour{0, 0, 0}));
  EXPECT_EQ(p.colours[255], (Colour{0, 0, 0}));
  EXPECT_EQ(load_palette(archive, "NoVga.Pal").error(),
            DataError::invalid("NoVga.Pal: missing VGA: chunk"));

  // 257 entries is one more than the 256 colours a palette holds, so the extra entry must be
  // dropped without error.
  std::vector<std::array<std::uint8_t, 3>> entries(257);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i / 4) % 64), 1};
  }
  const auto full = archive_of({{"FULL.PAL", authoring::palette_resource(entries)}});
  const Palette q = load_palette(full, "FULL.PAL").value();
  // Entry 33 stores (33, 8, 1), which widens to 134, 32 and 4.
  EXPECT_EQ(q.colours[33], (Colour{33 << 2 | 33 >> 4, 8 << 2, 4}));  // the 257th entry is ignored
}

TEST(SpriteSheet, FramesAreNibbleAlignedAcrossBytes) {
  // Frames 3x1 and 2x1 over the bytes 12 34 50: 1 2 3 | 4 5.
  const auto bin =
      chunk("BIN:", authoring::compressed_payload(1, 3, test::bytes_of("\x03\x12\x34\x50")));
  // Nibbles are read high half first and the second frame starts mid-byte at nibble 3, so nothing
  // is padded between frames.
  const auto archive = archive_of({{"TWO.BMP", concat({info_chunk({{3, 1}, {2, 1}}), bin})}});
  const SpriteSheet sheet = load_sprite_sheet(archive, "two.bmp").value();
  ASSERT_EQ(sheet.frames.size(), 2u);
  EXPECT_EQ(sheet.frames[0], (Sprite{3, 1, {1, 2, 3}}));
  EXPECT_EQ(sheet.frames[1], (Sprite{2, 1, {4, 5}}));
}

TEST(SpriteSheet, WriterRoundTrip) {
  std::vector<authoring::Frame> frames;
  for (const std::uint16_t w :
       {std::uint16_t{5}, std::uint16_t{1}, std::uint16_t{7}, std::uint16_t{0}, std::uint16_t{3}}) {
    authoring::Frame f{w, 3, {}};
    for (int i = 0; i < w * 3; ++i) f.pixels.push_back(static_cast<std::uint8_t>((i * 7 + w) % 16));
    frames.push_back(f);
  }
  // Both packings must decode to the same pixels, which checks that each compressor and its
  // decoder agree.
  for (auto packing : {authoring::Packing::Lzw, authoring::Packing::RunLength}) {
    const auto archive =
        archive_of({{"ZEBOWALK.BMP", authoring::bitmap_resource(frames, packing)}});
    const SpriteSheet sheet = load_sprite_sheet(archive, "ZEBOWALK.BMP").value();
    ASSERT_EQ(sheet.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(sheet.frames[i], (Sprite{frames[i].width, frames[i].height, frames[i].pixels}))
          << i;
    }
  }
}

TEST(SpriteSheet, Failures) {
  // RLE of an empty buffer is a valid BIN: stream with no data; sheets that use it get all-zero
  // pixels.
  const auto good_bin = chunk("BIN:", authoring::rle_compress(Buffer{}));
  const auto mega = std::pair<std::uint16_t, std::uint16_t>{1024, 1024};
  // Each entry breaks exactly one rule. ONEBYTE cannot hold the u16 count, and SHORTINF declares 2
  // frames but supplies only three of the four u16 sizes.
  const auto archive = archive_of({
      {"EMPTY.BMP", concat({info_chunk({}), good_bin})},
      {"NOBIN.BMP", info_chunk({})},
      {"BADBIN.BMP",
       concat({info_chunk({}), chunk("BIN:", test::bytes_of("\x09\x00\x00\x00\x00"))})},
      {"NOINF.BMP", good_bin},
      {"ONEBYTE.BMP", concat({chunk("INF:", test::bytes_of("\x01")), good_bin})},
      {"SHORTINF.BMP",
       concat({chunk("INF:", test::bytes_of("\x02\x00\x01\x00\x01\x00\x01\x00")), good_bin})},
      {"TWOMEGA.BMP",
       concat({info_chunk({mega, mega}), chunk("BIN:", authoring::rle_compress(Buffer{}))})},
      {"THREEMEGA.BMP",
       info_chunk({mega, mega, mega})},  // no BIN: at all: the size check comes first
      // 0x20000 + 0xFFFE0001 pixels: a 32-bit running total would wrap to 1.
      {"WRAP.BMP", info_chunk({{0x200, 0x100}, {0xFFFF, 0xFFFF}})},
  });
  // A sheet with zero frames is valid, not an error.
  EXPECT_TRUE(load_sprite_sheet(archive, "EMPTY.BMP").value().frames.empty());
  // Truncation and compression errors carry no file name, while missing-chunk and size errors are
  // prefixed with the requested name.
  const struct {
    std::string_view name;
    DataError error;
  } cases[] = {
      {"NOBIN.BMP", DataError::invalid("NOBIN.BMP: missing BIN: chunk")},
      {"BADBIN.BMP", DataError::invalid("unknown compression method 9")},
      {"NOINF.BMP", DataError::invalid("NOINF.BMP: missing INF: chunk")},
      {"ONEBYTE.BMP", DataError::invalid("truncated data")},
      {"SHORTINF.BMP", DataError::invalid("truncated data")},
      {"ThreeMega.bmp", DataError::invalid("ThreeMega.bmp: image too large")},
      {"WRAP.BMP", DataError::invalid("WRAP.BMP: image too large")},
      {"NOSUCH.BMP", DataError::missing("NOSUCH.BMP")},
  };
  // NOSUCH.BMP is reported as missing rather than invalid, so callers can tell an absent file from
  // a damaged one.
  for (const auto& c : cases)
    EXPECT_EQ(load_sprite_sheet(archive, c.name).error(), c.error) << c.name;
  // 2,097,152 pixels in all is the most a sheet may hold; the empty stream leaves them 0.
  const SpriteSheet two = load_sprite_sheet(archive, "TWOMEGA.BMP").value();
  ASSERT_EQ(two.frames.size(), 2u);
  // 1024 x 1024 x 2 equals the 2,097,152 limit exactly, so TWOMEGA loads while THREEMEGA does not.
  EXPECT_EQ(two.frames[1].pixels.size(), 1024u * 1024u);
  EXPECT_EQ(two.frames[1].pixels.back(), 0);
}

TEST(ScreenImage, DecodesAndPadsShortStreams) {
  // The XOR pattern varies across and between rows, so a row-order or nibble-order mistake would
  // change the pixels.
  authoring::Frame picture{640, 480, Buffer(640 * 480, 0)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = static_cast<std::uint8_t>((i ^ (i >> 7)) & 15);
  authoring::ByteWriter dim;
  dim.u16(640).u16(480).u16(0x1234);  // bytes after the size are ignored
  // 1000 bytes of 0x9A unpack to 2000 nibbles alternating 9 and A; the remaining 305,200 pixels of
  // 640 x 480 are padded with 0.
  const Buffer half(1000, 0x9A);
  const auto archive = archive_of({
      {"INTRO.SCR", authoring::screen_resource(picture)},
      {"SHORT.SCR",
       concat({chunk("DIM:", dim.view()), chunk("BIN:", authoring::lzw_compress(half))})},
      {"NODIM.SCR", chunk("BIN:", authoring::lzw_compress(half))},
      {"SMALLDIM.SCR", concat({chunk("DIM:", test::bytes_of("\x80\x02\xE0")),
                               chunk("BIN:", authoring::lzw_compress(half))})},
      {"HUGE.SCR", concat({chunk("DIM:", test::bytes_of("\xFF\xFF\xFF\xFF")),
                           chunk("BIN:", authoring::lzw_compress(half))})},
  });
  // Round trip through screen_resource: DIM: supplies 640 x 480 and the pixels must match exactly.
  const ScreenImage intro = load_screen_image(archive, "intro.scr").value();
  EXPECT_EQ(intro.width, 640);
  EXPECT_EQ(intro.height, 480);
  EXPECT_EQ(intro.pixels, picture.pixels);

  const ScreenImage short_one = load_screen_image(archive, "SHORT.SCR").value();
  ASSERT_EQ(short_one.pixels.size(), 640u * 480u);
  EXPECT_EQ(short_one.pixels[0], 9);
  EXPECT_EQ(short_one.pixels[1999], 0xA);
  EXPECT_EQ(short_one.pixels[2000], 0);
  EXPECT_EQ(short_one.pixels.back(), 0);

  EXPECT_EQ(load_screen_image(archive, "NODIM.SCR").error(),
            DataError::invalid("NODIM.SCR: missing DIM: chunk"));
  // SMALLDIM has only three DIM: bytes, so the height u16 is incomplete.
  EXPECT_EQ(load_screen_image(archive, "SMALLDIM.SCR").error(),
            DataError::invalid("truncated data"));
  // 0xFFFF x 0xFFFF pixels exceeds the limit, so the check fires before any decoding.
  EXPECT_EQ(load_screen_image(archive, "HUGE.SCR").error(),
            DataError::invalid("HUGE.SCR: image too large"));
}

// Arguments are the stream, a start nibble, a nibble count and a name for errors; 12 34 56 yields
// nibbles 1 2 3 4 5 6.
TEST(UnpackNibbles, StartsAndLimits) {
  const Buffer stream{0x12, 0x34, 0x56};
  EXPECT_EQ(unpack_nibbles(stream, 1, 4, "x").value(), (Buffer{2, 3, 4, 5}));
  // Nibbles past the end of the stream come back as 0 instead of failing.
  EXPECT_EQ(unpack_nibbles(stream, 3, 5, "x").value(), (Buffer{4, 5, 6, 0, 0}));
  EXPECT_EQ(unpack_nibbles(stream, 9, 2, "x").value(), (Buffer{0, 0}));
  EXPECT_EQ(unpack_nibbles(stream, 0, 0, "x").value(), Buffer{});
  // The limit applies to start + count: an end of 0x2000000 is accepted and 0x2000001 is rejected.
  EXPECT_EQ(unpack_nibbles(stream, 0x2000000 - 1, 1, "x").value(), Buffer{0});
  EXPECT_TRUE(unpack_nibbles(stream, 0x2000000, 0, "x"));
  EXPECT_EQ(unpack_nibbles(stream, 0x2000000, 1, "n.scr").error(),
            DataError::invalid("n.scr: image too large"));
  // Start 1 plus SIZE_MAX would wrap, yet it is still rejected as too large.
  EXPECT_EQ(unpack_nibbles(stream, 1, SIZE_MAX, "n.scr").error(),
            DataError::invalid("n.scr: image too large"));
}

}  // namespace
}  // namespace ot
