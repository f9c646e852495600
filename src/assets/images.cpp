// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/images.h"

#include <algorithm>
#include <optional>
#include <string>

#include "assets/decompress.h"

namespace ot {

namespace {

std::unexpected<DataError> too_large(std::string_view name) {
  return invalid(std::string(name) + ": image too large");
}

struct FrameSize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// Frame sizes from "INF:": count n, then n widths, then n heights. The size limit holds before
// anything is decompressed or allocated.
Result<std::vector<FrameSize>> read_frame_sizes(Bytes info, std::string_view name) {
  ByteReader widths(info);
  OT_TRY(const std::uint16_t count, widths.read<std::uint16_t>());
  ByteReader heights(info, 2 + 2 * std::size_t{count});
  std::vector<FrameSize> sizes;
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    OT_TRY(const std::uint16_t width, widths.read<std::uint16_t>());
    OT_TRY(const std::uint16_t height, heights.read<std::uint16_t>());
    // Compared with what is left: a frame of up to 0xFFFE0001 pixels would wrap a 32-bit sum.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (pixels > kMaxSheetPixels - total) return too_large(name);
    total += pixels;
    sizes.push_back({width, height});
  }
  return sizes;
}

}  // namespace

Result<Palette> load_palette(const ResourceArchive& archive, std::string_view name) {
  OT_TRY(const ChunkMap chunks, read_chunks(archive, name));
  OT_TRY(const Bytes vga_bytes, get_chunk(chunks, name, "VGA:"));
  // Six bits a component; a short table leaves the rest black.
  ByteReader vga(vga_bytes);
  auto component = [&]() -> std::uint8_t {
    const unsigned v = vga.try_read<std::uint8_t>().value_or(0) & 0x3Fu;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
  };
  Palette palette;
  for (auto& colour : palette.colours) colour = {component(), component(), component()};
  return palette;
}

Result<SpriteSheet> load_sprite_sheet(const ResourceArchive& archive, std::string_view name) {
  OT_TRY(const ChunkMap chunks, read_chunks(archive, name));
  OT_TRY(const Bytes info, get_chunk(chunks, name, "INF:"));
  OT_TRY(const std::vector<FrameSize> sizes, read_frame_sizes(info, name));
  OT_TRY(const Bytes bin, get_chunk(chunks, name, "BIN:"));
  OT_TRY(const std::vector<std::uint8_t> stream, decompress_chunk(bin));

  SpriteSheet sheet;
  sheet.frames.reserve(sizes.size());
  std::size_t first = 0;
  for (const FrameSize size : sizes) {
    const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
    OT_TRY(std::vector<std::uint8_t> frame, unpack_nibbles(stream, first, pixels, name));
    sheet.frames.push_back(Sprite{size.width, size.height, std::move(frame)});
    first += pixels;
  }
  return sheet;
}

Result<ScreenImage> load_screen_image(const ResourceArchive& archive, std::string_view name) {
  OT_TRY(const ChunkMap chunks, read_chunks(archive, name));
  OT_TRY(const Bytes dim_bytes, get_chunk(chunks, name, "DIM:"));
  ByteReader dim(dim_bytes);
  OT_TRY(const std::uint16_t width, dim.read<std::uint16_t>());
  OT_TRY(const std::uint16_t height, dim.read<std::uint16_t>());
  OT_TRY(const Bytes bin, get_chunk(chunks, name, "BIN:"));
  OT_TRY(const std::vector<std::uint8_t> stream, decompress_chunk(bin));
  OT_TRY(std::vector<std::uint8_t> pixels,
         unpack_nibbles(stream, 0, static_cast<std::size_t>(width) * height, name));
  return ScreenImage{width, height, std::move(pixels)};
}

Result<std::vector<std::uint8_t>> unpack_nibbles(Bytes stream, std::size_t first, std::size_t count,
                                                 std::string_view name) {
  if (first > kMaxUnpackNibbles || count > kMaxUnpackNibbles - first) return too_large(name);
  std::vector<std::uint8_t> out(count, 0);
  // Nibbles that the stream holds; the rest stay 0. None past the cap is ever read, and counting
  // only up to it keeps the doubling from wrapping a 32-bit size.
  const std::size_t held = std::min(stream.size(), kMaxUnpackNibbles) * 2;
  const std::size_t available = held > first ? held - first : 0;
  const std::size_t n = std::min(count, available);
  std::size_t k = 0;
  std::size_t nibble = first;
  if (n > 0 && (nibble & 1)) {
    out[k++] = stream[nibble / 2] & 0x0F;
    ++nibble;
  }
  for (; k + 1 < n; k += 2, nibble += 2) {
    const std::uint8_t b = stream[nibble / 2];
    out[k] = static_cast<std::uint8_t>(b >> 4);
    out[k + 1] = b & 0x0F;
  }
  if (k < n) out[k] = static_cast<std::uint8_t>(stream[nibble / 2] >> 4);
  return out;
}

}  // namespace ot
