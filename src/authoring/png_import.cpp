// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files read through libpng, and their pixels as the 4-bit palette indices of our pictures.
#include "authoring/png_import.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include "assets/bytes.h"
#include "assets/text.h"

namespace ot::authoring {

namespace {

constexpr std::size_t kPngSignatureSize = 8;
// Larger chunks (text, colour profiles) are refused rather than inflated.
constexpr png_alloc_size_t kMaxChunkBytes = 8 << 20;

// All that libpng's callbacks reach. It lives outside the frame that calls setjmp, so that
// png_error's longjmp passes over no object with a destructor.
struct PngReader {
  explicit PngReader(Bytes file) : input(file) {}
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  ByteReader input;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char error[160] = {};
};

// Never reads past the file: a short read ends the decoding through png_error.
void read_from_file(png_structp png, png_bytep out, std::size_t count) {
  auto& reader = *static_cast<PngReader*>(png_get_io_ptr(png));
  const auto bytes = reader.input.try_read_bytes(count);
  if (!bytes) png_error(png, "truncated PNG file");
  std::copy(bytes->begin(), bytes->end(), out);
}

[[noreturn]] void keep_error(png_structp png, png_const_charp message) {
  auto& reader = *static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader.error, sizeof reader.error, "%s",
                message != nullptr ? message : "unreadable PNG file");
  png_longjmp(png, 1);
}

// libpng warns about ancillary chunks it passes over; a reader of pixels has no use for that.
void ignore_warning(png_structp, png_const_charp) {}

// Only plain values live in this frame: png_error jumps back into it. The pixels go into
// `picture`, which belongs to the caller.
bool decode(PngReader& reader, PngPicture& picture) {
  png_structp png = reader.png;
  png_infop info = reader.info;
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, &reader, read_from_file);
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxPngPixels),
                      static_cast<png_uint_32>(kMaxPngPixels));
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (std::uint64_t{width} * height > kMaxPngPixels) png_error(png, "PNG picture too large");
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (indexed) {
    png_set_packing(png);  // 1, 2 and 4 bits to a byte each, values kept
  } else {
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool grey = (colour_type & PNG_COLOR_MASK_COLOR) == 0;
    if (grey && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);  // rounded, so 16-bit copies of 8-bit values match
    if (grey) png_set_gray_to_rgb(png);
    if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const std::size_t row = std::size_t{width} * (indexed ? 1 : 4);
  if (png_get_rowbytes(png, info) != row) png_error(png, "unsupported PNG format");
  picture.width = width;
  picture.height = height;
  picture.indexed = indexed;
  picture.pixels.resize(row * height);
  // Interlaced pictures come in several passes over the same rows.
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t y = 0; y < height; ++y) {
      png_read_row(png, picture.pixels.data() + y * row, nullptr);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

std::string pixel_at(std::size_t x, std::size_t y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string hex_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return "#" + hex_digits(r, 2) + hex_digits(g, 2) + hex_digits(b, 2);
}

}  // namespace

std::expected<PngPicture, std::string> read_png(std::span<const std::uint8_t> file) {
  const std::size_t compared = std::min(file.size(), kPngSignatureSize);
  if (file.empty() || png_sig_cmp(file.data(), 0, compared) != 0) {
    return std::unexpected(std::string("not a PNG file"));
  }
  if (file.size() < kPngSignatureSize) return std::unexpected(std::string("truncated PNG file"));

  PngReader reader(file);
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, keep_error, ignore_warning);
  if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return std::unexpected(std::string("out of memory reading PNG"));
  PngPicture picture;
  if (!decode(reader, picture)) return std::unexpected(std::string(reader.error));
  return picture;
}

std::expected<std::vector<std::uint8_t>, std::string> to_four_bit(const PngPicture& picture,
                                                                  const Palette& palette) {
  const std::size_t width = picture.width;
  const std::size_t count = width * picture.height;
  if (picture.pixels.size() != count * (picture.indexed ? 1 : 4)) {
    return std::unexpected(std::string("picture's pixels do not match its size"));
  }
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (picture.indexed) {
      const std::uint8_t index = picture.pixels[i];
      if (index > 15) {
        return std::unexpected(pixel_at(i % width, i / width) + " has index " +
                               std::to_string(index) + "; pixels are 4 bits (0 to 15)");
      }
      out[i] = index;
      continue;
    }
    const auto rgba = std::span(picture.pixels).subspan(4 * i, 4);
    if (rgba[3] == 0) {
      out[i] = 0;
      continue;
    }
    if (rgba[3] != 255)
      return std::unexpected(pixel_at(i % width, i / width) + " is partly transparent");
    const Colour colour{rgba[0], rgba[1], rgba[2]};
    // Entry 0 last: in bitmaps index 0 is transparent, so an opaque pixel prefers another entry.
    std::size_t match = 1;
    while (match < 16 && palette.colours[match] != colour) ++match;
    if (match == 16) {
      if (palette.colours[0] != colour) {
        return std::unexpected(pixel_at(i % width, i / width) + " has colour " +
                               hex_colour(colour.r, colour.g, colour.b) +
                               ", which is not in the palette");
      }
      match = 0;
    }
    out[i] = static_cast<std::uint8_t>(match);
  }
  return out;
}

}  // namespace ot::authoring
