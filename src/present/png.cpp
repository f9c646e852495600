/*
 * Builds PNG files without compression. Each row of samples gets a leading filter byte of zero,
 * and the rows go into one zlib stream made of stored blocks and closed by an Adler-32 sum. That
 * stream becomes a single IDAT chunk, placed after IHDR and any PLTE or tRNS chunk and before
 * IEND. Every chunk is written as length, type, data and a CRC-32 of type and data. encode_png
 * covers RGB and RGBA samples, encode_indexed_png covers palette indices, and the picture overload
 * unpacks 0x00RRGGBB pixels into RGB first.
 */
#include "present/png.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace ot {

namespace {

// The lookup table for the byte-at-a-time CRC-32 used by crc32 below, computed at compile time.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kCrcTable = make_crc_table();

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The zlib stream of `data` in stored blocks of at most 65,535 bytes.
std::vector<std::uint8_t> stored_zlib(std::span<const std::uint8_t> data) {
  constexpr std::size_t kBlock = 65535;
  // At least one block, so empty data still yields one final block of length zero.
  const std::size_t blocks = std::max<std::size_t>(1, (data.size() + kBlock - 1) / kBlock);
  std::vector<std::uint8_t> out;
  // Reserves 2 header bytes, 5 bytes per block header, the data and the 4-byte Adler-32.
  out.reserve(2 + blocks * 5 + data.size() + 4);
  // zlib header. As a 16-bit value, 0x7801 = 30721 = 31 × 991, which is the multiple of 31 that
  // zlib requires.
  out.push_back(0x78);
  out.push_back(0x01);
  std::size_t pos = 0;
  do {
    const std::size_t len = std::min(kBlock, data.size() - pos);
    const bool last = pos + len == data.size();
    // Bit 0 marks the last block, and the block-type bits are zero, meaning stored.
    out.push_back(last ? 0x01 : 0x00);
    // LEN is little-endian, followed by its one's complement NLEN. For example, 70000 bytes give
    // blocks of 65535 and 4465.
    out.push_back(static_cast<std::uint8_t>(len));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(~len));
    out.push_back(static_cast<std::uint8_t>(~len >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + len));
    pos += len;
  } while (pos < data.size());
  // The Adler-32 covers the uncompressed scanlines and is written big-endian.
  put_u32_be(out, adler32(data));
  return out;
}

struct PngChunk {
  std::string_view type;
  std::vector<std::uint8_t> data;
};

constexpr std::uint8_t kIndexedColour = 3;

// The whole file: IHDR (bit depth 8), `chunks` (PLTE, tRNS), the unfiltered rows of `samples`
// as one IDAT, IEND.
std::vector<std::uint8_t> encode_image(std::uint32_t width, std::uint32_t height,
                                       std::uint8_t colour_type, std::size_t channels,
                                       std::span<const PngChunk> chunks,
                                       std::span<const std::uint8_t> samples) {
  const std::size_t row = static_cast<std::size_t>(width) * channels;
  // Samples must be exactly width × channels × height bytes.
  assert(samples.size() == row * height);
  std::vector<std::uint8_t> scanlines;
  scanlines.reserve((row + 1) * height);
  for (std::size_t y = 0; y < height; ++y) {
    scanlines.push_back(0);  // filter type: none
    const auto line = samples.subspan(y * row, row);
    scanlines.insert(scanlines.end(), line.begin(), line.end());
  }
  const auto stream = stored_zlib(scanlines);

  std::vector<std::uint8_t> header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  // Bit depth 8, the colour type, then compression, filter and interlace methods, all zero.
  header.insert(header.end(), {8, colour_type, 0, 0, 0});

  // 8 bytes of signature, 25 for IHDR (12 bytes of chunk overhead plus 13 of data), 12 plus the
  // stream for IDAT, 12 for IEND, and 12 plus the data for each extra chunk.
  std::size_t size = 8 + 25 + 12 + stream.size() + 12;
  for (const PngChunk& chunk : chunks) size += 12 + chunk.data.size();
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  out.reserve(size);
  write_png_chunk(out, "IHDR", header);
  for (const PngChunk& chunk : chunks) write_png_chunk(out, chunk.type, chunk.data);
  write_png_chunk(out, "IDAT", stream);
  write_png_chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // The inversion before and after lets a caller pass an earlier result as crc to continue a
  // running CRC. Passing 0 starts a fresh one.
  std::uint32_t c = ~crc;
  for (const std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kMod = 65521;
  constexpr std::size_t kRun = 5552;  // the longest run whose sums cannot overflow 32 bits
  std::uint32_t a = 1, b = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kRun) {
    const std::size_t end = std::min(bytes.size(), pos + kRun);
    for (std::size_t i = pos; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    // Reducing after every run keeps a and b below the modulus before the next run starts.
    a %= kMod;
    b %= kMod;
  }
  // b goes in the high half and a in the low half. Empty input gives 1.
  return (b << 16) | a;
}

void write_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                     std::span<const std::uint8_t> data) {
  assert(type.size() == 4);
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length field.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, crc32(std::span(out).subspan(type_at)));
}

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, PngColour colour,
                                     std::span<const std::uint8_t> samples) {
  // The enum's value is written directly as the IHDR colour type.
  const std::size_t channels = colour == PngColour::Rgba ? 4 : 3;
  return encode_image(width, height, static_cast<std::uint8_t>(colour), channels, {}, samples);
}

std::vector<std::uint8_t> encode_indexed_png(std::uint32_t width, std::uint32_t height,
                                             std::span<const Colour> palette, bool transparent_zero,
                                             std::span<const std::uint8_t> indices) {
  // PLTE needs between 1 and 256 entries.
  assert(!palette.empty() && palette.size() <= 256);
  std::vector<std::uint8_t> entries;
  entries.reserve(palette.size() * 3);
  for (const Colour& c : palette) entries.insert(entries.end(), {c.r, c.g, c.b});
  std::vector<PngChunk> chunks{{"PLTE", std::move(entries)}};
  // Entries past the tRNS list stay opaque, so one alpha value is enough.
  if (transparent_zero) chunks.push_back({"tRNS", {0}});
  // One index byte per pixel.
  return encode_image(width, height, kIndexedColour, 1, chunks, indices);
}

std::vector<std::uint8_t> encode_png(std::span<const std::uint32_t> image) {
  assert(image.size() == static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(image.size() * 3);
  for (const std::uint32_t p : image) {
    // Takes R, G and B from 0x00RRGGBB, and the top byte is dropped.
    rgb.push_back(static_cast<std::uint8_t>(p >> 16));
    rgb.push_back(static_cast<std::uint8_t>(p >> 8));
    rgb.push_back(static_cast<std::uint8_t>(p));
  }
  return encode_png(kPictureWidth, kPictureHeight, PngColour::Rgb, rgb);
}

}  // namespace ot
