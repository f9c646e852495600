// SPDX-License-Identifier: GPL-3.0-or-later
// Reading PNG files of every kind libpng writes, and mapping their pixels to 4-bit indices.
#include "authoring/png_import.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <optional>

#include "present/png.h"

namespace ot::authoring {
namespace {

using Buffer = std::vector<std::uint8_t>;

// Entry 0 a colour of its own; 1..7 colours whose channels differ, so that a swap shows; 8..15
// the greys 0x11, 0x33, ..., 0xFF, which grey pictures of 4, 8 and 16 bits can hold.
Palette test_palette() {
  // Checks read_png on files from the project's own encoders and from libpng's writer at every
  // colour type, depth and interlacing, and to_four_bit's mapping of the read pixels to palette
  // indices 0 to 15. A Fixture holds one value a sample; packed_rows packs them as a PNG row holds
  // them, and libpng_file hands the rows to libpng inside write_rows, whose setjmp catches
  // libpng's errors. Indexed pictures read back as their indices; other pictures read back with
  // four bytes a pixel and are matched to the palette by colour, with transparent pixels going to
  // entry 0.
  Palette p;
  p.colours[0] = {0x12, 0x34, 0x56};
  // Red rises by 0x20, green falls by 0x10 and blue rises by 7 per entry, so no two of entries 1
  // to 7 share a value on any channel.
  for (int i = 1; i < 8; ++i) {
    p.colours[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(0x20 * i),
                                              static_cast<std::uint8_t>(0xF0 - 0x10 * i),
                                              static_cast<std::uint8_t>(0x07 * i + 1)};
  }
  for (int i = 8; i < 16; ++i) {
    // 0x11 times the odd numbers 1 to 15: entry 8 gets 0x11, entry 15 gets 0xFF. These are the
    // values an odd 4-bit grey v expands to, v * 0x11.
    const auto v = static_cast<std::uint8_t>(0x11 * (2 * (i - 8) + 1));
    p.colours[static_cast<std::size_t>(i)] = {v, v, v};
  }
  // Entries 16 to 255 fill out the palette for the pictures that use all 256 entries.
  for (std::size_t i = 16; i < 256; ++i) {
    p.colours[i] = {static_cast<std::uint8_t>(i), 0x99, static_cast<std::uint8_t>(255 - i)};
  }
  return p;
}

// A picture for libpng's writer: one value a sample, row-major, unpacked.
struct Fixture {
  std::uint32_t width = 0, height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  // width * height * channels values, each already within the picture's depth.
  std::vector<std::uint16_t> samples;
  std::vector<png_color> palette;           // PLTE, for indexed pictures
  // Set only for the keyed cases, and written as the picture's tRNS chunk.
  std::optional<png_color_16> trns_colour;  // tRNS of grey and RGB pictures
};

// Samples per pixel of a colour type; a palette picture falls to the default of one, its index.
int channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Rows as the file holds them: bits packed from the high end, 16-bit samples big-endian.
std::vector<Buffer> packed_rows(const Fixture& f) {
  // Samples in one row.
  const std::size_t per_row = f.width * static_cast<std::size_t>(channels(f.colour_type));
  std::vector<Buffer> rows;
  for (std::size_t y = 0; y < f.height; ++y) {
    // Bytes a row takes, rounded up: 13 samples need 2 bytes at 1 bit and 7 at 4 bits.
    Buffer row((per_row * static_cast<std::size_t>(f.depth) + 7) / 8);
    for (std::size_t i = 0; i < per_row; ++i) {
      const std::uint16_t v = f.samples[y * per_row + i];
      if (f.depth == 16) {
        row[2 * i] = static_cast<std::uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = i * static_cast<std::size_t>(f.depth);
        // The first sample takes the high bits: at 2 bits sample 0 shifts by 6 and sample 3 by 0,
        // and sample 4 starts the next byte.
        const int shift = 8 - f.depth - static_cast<int>(bit % 8);
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | v << shift);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void append(png_structp png, png_bytep data, std::size_t size) {
  // The io pointer is the Buffer given to png_set_write_fn; each call appends libpng's bytes to
  // it.
  auto& out = *static_cast<Buffer*>(png_get_io_ptr(png));
  out.insert(out.end(), data, data + size);
}

// Only plain values in this frame: libpng's errors jump back into it.
bool write_rows(png_structp png, png_infop info, const Fixture& f, std::vector<Buffer>& rows,
                Buffer& out) {
  // setjmp returns a second time, nonzero, when libpng jumps back after an error; the function
  // then reports failure.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, f.width, f.height, f.depth, f.colour_type,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) {
    png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  }
  if (f.trns_colour) png_set_tRNS(png, info, nullptr, 0, &*f.trns_colour);
  png_write_info(png, info);
  // With Adam7 this returns 7 and libpng picks each pass's pixels from full rows, so all rows go
  // in on every pass; without interlacing it returns 1.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (Buffer& row : rows) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

Buffer libpng_file(const Fixture& f) {
  auto rows = packed_rows(f);
  Buffer out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool written = write_rows(png, info, f, rows, out);
  // The structs are freed whether or not the write failed; a failed write fails the test and
  // returns the bytes written so far.
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(written);
  return out;
}

// "(read)" marks a success, so an expected error text never matches it.
std::string read_error(const Buffer& file) {
  const auto picture = read_png(file);
  return picture ? std::string("(read)") : picture.error();
}

TEST(PngImport, OurIndexedWriterReadsBack) {
  const Palette palette = test_palette();
  struct Case {
    std::uint32_t width, height;
    std::size_t entries;
    bool transparent_zero;
  };
  // 1 x 1 with one entry, a transparent entry 0 at 16 entries, and all 256 entries at 256 wide.
  for (const Case c : {Case{1, 1, 1, false}, Case{7, 5, 16, true}, Case{256, 3, 256, false}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.entries);
    Buffer indices(std::size_t{c.width} * c.height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      // The i / width term moves the pattern along each row, so rows swapped or read at the wrong
      // width change the result.
      indices[i] = static_cast<std::uint8_t>((i * 37 + i / c.width) % c.entries);
    }
    // first(c.entries) makes the palette as long as the case's entry count.
    const auto file =
        encode_indexed_png(c.width, c.height, std::span(palette.colours).first(c.entries),
                           c.transparent_zero, indices);
    const auto picture = read_png(file);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_TRUE(picture->indexed);
    EXPECT_EQ(picture->pixels, indices);
  }
}

TEST(PngImport, IndexedPicturesKeepTheirIndicesAtEveryDepth) {
  for (const int depth : {1, 2, 4, 8}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(testing::Message() << depth << " bits" << (interlaced ? ", interlaced" : ""));
      // 2 to the depth entries, the most the depth can index.
      const unsigned entries = 1u << depth;
      // 13 wide, so that rows end inside a byte at 1, 2 and 4 bits.
      Fixture f{13, 9, PNG_COLOR_TYPE_PALETTE, depth, interlaced, {}, {}, {}};
      for (unsigned i = 0; i < entries; ++i) {
        f.palette.push_back({static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 0x5A});
      }
      Buffer expected;
      for (std::uint32_t i = 0; i < f.width * f.height; ++i) {
        const auto index = static_cast<std::uint8_t>((i * 5 + i / f.width) % entries);
        f.samples.push_back(index);
        expected.push_back(index);
      }
      const auto picture = read_png(libpng_file(f));
      ASSERT_TRUE(picture) << picture.error();
      EXPECT_TRUE(picture->indexed);
      EXPECT_EQ(picture->pixels, expected);
      // Only up to 4 bits do all indices fit in 0 to 15; at 8 bits they go past 15.
      if (depth <= 4) {
        EXPECT_EQ(to_four_bit(*picture, test_palette()).value(), expected);
      }
    }
  }
}

TEST(PngImport, ColourPicturesMapToThePalette) {
  const Palette palette = test_palette();
  // png_color_16 is index, red, green, blue, grey, so the key colour is #FE0177.
  const png_color_16 kKeyed{0, 0xFE, 0x01, 0x77, 0};  // tRNS: not a palette colour
  struct Case {
    const char* name;
    int colour_type;
    int depth;
    bool interlaced;
    bool keyed;  // index 0 written as the tRNS colour
    Buffer indices;
  };
  // Each of 0 to 15 once, in mixed order.
  const Buffer all{3, 0, 15, 8, 1, 14, 2, 13, 4, 12, 5, 11, 6, 10, 7, 9};
  // Grey pictures can show only entries 8 to 15, so those alone, forward then back.
  const Buffer greys{8, 9, 10, 11, 12, 13, 14, 15, 15, 14, 13, 12, 11, 10, 9, 8};
  // With alpha, the 0s are transparent pixels among the greys.
  const Buffer greys_and_0{8, 0, 15, 9, 0, 14, 10, 13, 11, 12, 0, 11, 12, 10, 13, 9};
  const Case cases[] = {
      {"RGB", PNG_COLOR_TYPE_RGB, 8, false, false, all},
      {"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, true, false, all},
      {"RGB with tRNS", PNG_COLOR_TYPE_RGB, 8, false, true, all},
      {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false, all},
      {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, all},
      {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, all},
      {"grey", PNG_COLOR_TYPE_GRAY, 8, false, false, greys},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false, greys},
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false, greys},
      {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, greys_and_0},
      {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, greys_and_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f{4, 4, c.colour_type, c.depth, c.interlaced, {}, {}, {}};
    if (c.keyed) f.trns_colour = kKeyed;
    // The colour-type bits say whether the picture has colour and whether it has alpha.
    const bool grey = (c.colour_type & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (c.colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    // A sample of 8 bits as the picture's depth holds it.
    const auto sample = [&](std::uint8_t v) {
      // From 8 bits to the depth: at 16 the byte repeats (v * 257, so 0x33 gives 0x3333), below 8
      // the top bits stay (0x33 at 4 bits gives 3).
      return static_cast<std::uint16_t>(c.depth == 16 ? v * 257 : v >> (8 - c.depth));
    };
    for (const std::uint8_t index : c.indices) {
      Colour colour = palette.colours[index];
      std::uint8_t opacity = 255;
      // A fully transparent pixel of a colour not in the palette must still come out as 0.
      if (index == 0 && alpha) {
        colour = {0xDE, 0xAD, 0xBE};
        opacity = 0;
      }
      // Keyed pixels are written in the key colour, which is not in the palette, and must come out
      // as 0 too.
      if (index == 0 && c.keyed) {
        colour = {static_cast<std::uint8_t>(kKeyed.red), static_cast<std::uint8_t>(kKeyed.green),
                  static_cast<std::uint8_t>(kKeyed.blue)};
      }
      if (grey) {
        f.samples.push_back(sample(colour.r));
      } else {
        f.samples.insert(f.samples.end(), {sample(colour.r), sample(colour.g), sample(colour.b)});
      }
      if (alpha) f.samples.push_back(sample(opacity));
    }
    const auto picture = read_png(libpng_file(f));
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_FALSE(picture->indexed);
    // Non-indexed pictures come back with four bytes for each of the 16 pixels.
    ASSERT_EQ(picture->pixels.size(), 4u * 16);
    const auto four_bit = to_four_bit(*picture, palette);
    ASSERT_TRUE(four_bit) << four_bit.error();
    EXPECT_EQ(*four_bit, c.indices);
  }
}

TEST(PngImport, OpaqueColoursPreferEntriesOneToFifteenOverZero) {
  Palette palette = test_palette();
  // Entry 11 now has entry 0's colour too.
  palette.colours[11] = palette.colours[0];
  // Red, green and blue alone, so that a channel read from the wrong place shows.
  const PngPicture picture{3, 1, false, {0x12, 0x34, 0x56, 255, 0x20, 0xE0, 0x08, 255, 0, 0, 0, 0}};
  // The opaque pixel of the shared colour maps to 11, and the fully transparent third pixel to 0.
  EXPECT_EQ(to_four_bit(picture, palette).value(), (Buffer{11, 1, 0}));
  palette.colours[11] = {1, 1, 1};
  // Once 11 differs, that colour maps to 0 again.
  EXPECT_EQ(to_four_bit(picture, palette).value(), (Buffer{0, 1, 0}));
}

TEST(PngImport, BadPixelsNameTheFirstOneInRowMajorOrder) {
  const Palette palette = test_palette();
  const std::array<std::uint8_t, 4> good{0x20, 0xE0, 0x08, 255};  // entry 1
  struct Case {
    std::array<std::uint8_t, 4> bad;  // at (2, 0); a partly transparent pixel follows at (0, 1)
    const char* error;
  };
  // The last case is entry 0's colour with red and blue swapped, which must not match it.
  const Case cases[] = {
      {{0x0A, 0xBC, 0x05, 255}, "pixel (2, 0) has colour #0abc05, which is not in the palette"},
      {{0x20, 0xE0, 0x08, 254}, "pixel (2, 0) is partly transparent"},
      {{0x20, 0xE0, 0x08, 1}, "pixel (2, 0) is partly transparent"},
      {{0x56, 0x34, 0x12, 255}, "pixel (2, 0) has colour #563412, which is not in the palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // 3 x 2 RGBA: (2, 0) is pixel 2 and (0, 1) is pixel 3.
    PngPicture picture{3, 2, false, {}};
    for (std::size_t i = 0; i < 6; ++i) {
      const auto& pixel = i == 2 ? c.bad : good;
      picture.pixels.insert(picture.pixels.end(), pixel.begin(), pixel.end());
    }
    // Byte 15 is pixel 3's alpha; 0x80 makes it partly transparent, yet only the earlier bad pixel
    // may be named.
    picture.pixels[4 * 3 + 3] = 0x80;
    // Written as RGBA and read back, so to_four_bit sees the pixels as read_png gives them.
    const auto file = encode_png(3, 2, PngColour::Rgba, picture.pixels);
    EXPECT_EQ(to_four_bit(read_png(file).value(), palette).error(), c.error);
  }

  // An index over 15 at (2, 0) is named, not the later 200 at (1, 1).
  for (const std::uint8_t index : std::initializer_list<std::uint8_t>{16, 255}) {
    const Buffer indices{1, 15, index, 0, 200, 3};
    const auto file = encode_indexed_png(3, 2, palette.colours, false, indices);
    EXPECT_EQ(to_four_bit(read_png(file).value(), palette).error(),
              "pixel (2, 0) has index " + std::to_string(index) + "; pixels are 4 bits (0 to 15)");
  }
}

// IHDR (8-bit indexed, one PLTE entry) and an IDAT of a few bytes: enough for libpng to know the
// size, far too little for the pixels.
Buffer declared_only(std::uint32_t width, std::uint32_t height) {
  // The 8-byte PNG signature.
  Buffer out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // IHDR's 13 bytes: width and height big-endian, depth 8, colour type 3 (indexed), then
  // compression, filter and interlace methods 0.
  const Buffer header{static_cast<std::uint8_t>(width >> 24),
                      static_cast<std::uint8_t>(width >> 16),
                      static_cast<std::uint8_t>(width >> 8),
                      static_cast<std::uint8_t>(width),
                      static_cast<std::uint8_t>(height >> 24),
                      static_cast<std::uint8_t>(height >> 16),
                      static_cast<std::uint8_t>(height >> 8),
                      static_cast<std::uint8_t>(height),
                      8,
                      3,
                      0,
                      0,
                      0};
  write_png_chunk(out, "IHDR", header);
  // One entry, enough for an indexed picture.
  write_png_chunk(out, "PLTE", Buffer{1, 2, 3});
  // A zlib stream of one empty, final stored block and the Adler-32 of no data, 1: it decodes, but
  // to no rows.
  write_png_chunk(out, "IDAT", Buffer{0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1});
  write_png_chunk(out, "IEND", {});
  return out;
}

TEST(PngImport, BadFilesAreErrors) {
  const Palette palette = test_palette();
  const Buffer indices{1, 2, 3, 4, 5, 6};
  // first(16) gives a 16-entry palette, with entry 0 transparent.
  const auto good = encode_indexed_png(3, 2, std::span(palette.colours).first(16), true, indices);
  ASSERT_EQ(read_png(good).value().pixels, indices);

  EXPECT_EQ(read_error({}), "not a PNG file");
  // A GIF signature padded to 12 bytes.
  EXPECT_EQ(read_error({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}), "not a PNG file");
  // 5 bytes, only part of the signature.
  EXPECT_EQ(read_error(Buffer(good.begin(), good.begin() + 5)), "truncated PNG file");
  // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk: length, type, 13 data bytes and
  // CRC.
  EXPECT_EQ(read_error(Buffer(good.begin(), good.begin() + 33)),
            "truncated PNG file");  // IHDR only
  // Every shorter file fails, whatever chunk it ends in.
  for (std::size_t size = 0; size < good.size(); ++size) {
    // Every length short of the full file, 0 included, must fail.
    EXPECT_FALSE(read_png(Buffer(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))))
        << size << " bytes";
  }
  // Checksums are verified: each chunk's CRC, and the Adler-32 of the pixel data.
  const std::pair<std::size_t, const char*> damages[] = {
      {20, "IHDR: CRC error"},                           // the height
      {42, "PLTE: CRC error"},                           // entry 0's green
      {good.size() - 14, "IDAT: CRC error"},             // IDAT's CRC itself
      {good.size() - 25, "IDAT: incorrect data check"},  // a pixel
  };
  for (const auto& [at, error] : damages) {
    Buffer damaged = good;
    // Flips bit 4 of one byte; the IDAT offsets count back from good's end.
    damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ 0x10);
    EXPECT_EQ(read_error(damaged), error) << "byte " << at;
  }

  // Both exceed the size limit, the second by a single column.
  EXPECT_EQ(read_error(declared_only(65535, 65535)), "PNG picture too large");
  EXPECT_EQ(read_error(declared_only(4097, 4096)), "PNG picture too large");
  // At the limit the size is fine; the missing pixels are the error.
  EXPECT_NE(read_error(declared_only(4096, 4096)), "PNG picture too large");
  // A zero width, the widths 0x7FFFFFFF and 0x80000000, and heights past 16 Mi rows must each
  // fail, whatever the message.
  for (const auto& [width, height] :
       {std::pair{0u, 1u}, std::pair{0x7FFFFFFFu, 1u}, std::pair{0x80000000u, 1u},
        std::pair{1u, (16u << 20) + 1}, std::pair{1u, 0xFFFFFFFFu}}) {
    EXPECT_FALSE(read_png(declared_only(width, height))) << width << " x " << height;
  }
}

}  // namespace
}  // namespace ot::authoring
