// SPDX-License-Identifier: GPL-3.0-or-later
// Subcommands over the resource archive: list, chunk, extract.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/messages.h"
#include "assets/data_files.h"
#include "assets/decompress.h"
#include "assets/images.h"
#include "assets/text.h"
#include "authoring/data_set_files.h"
#include "present/png.h"
#include "tool/common.h"

namespace ot::tool {

namespace fs = std::filesystem;

// For each index entry, prints one line: the name, a tab, the size, a tab, then the chunk tags
// separated by spaces. The whole listing is built before anything is written, so a failing entry
// prints its error and no partial list.
int list(std::string_view dir) {
  auto archive = open_directory(dir);
  if (!archive) return fail(archive.error());
  std::string out;
  for (const auto& [name, entry] : archive->index) {
    auto chunks = list_chunks(*archive, name);
    if (!chunks) return fail(chunks.error());
    out += name + "\t" + std::to_string(entry.size) + "\t";
    for (std::size_t i = 0; i < chunks->size(); ++i) {
      if (i > 0) out += ' ';
      out += (*chunks)[i].tag;
    }
    out += '\n';
  }
  write_stdout(out);
  return 0;
}

// Writes one chunk's payload to stdout, either as stored or decompressed.
int chunk(std::string_view dir, std::string_view name, std::string_view tag, bool decompress) {
  auto archive = open_directory(dir);
  if (!archive) return fail(archive.error());
  auto chunks = read_chunks(*archive, name);
  if (!chunks) return fail(chunks.error());
  auto payload = get_chunk(*chunks, name, tag);
  if (!payload) return fail(payload.error());
  // Declared outside the branch so that the decompressed bytes outlive the write to stdout below.
  std::vector<std::uint8_t> unpacked;
  if (decompress) {
    auto bytes = decompress_chunk(*payload);
    if (!bytes) return fail(bytes.error());
    unpacked = std::move(*bytes);
    payload = unpacked;
  }
  write_stdout(std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
  return 0;
}

namespace {

// Three bytes per index (red, green, blue), taken from the palette entry the index names.
std::vector<std::uint8_t> rgb_of(const Palette& palette, std::span<const std::uint8_t> indices) {
  std::vector<std::uint8_t> out;
  out.reserve(indices.size() * 3);
  for (const std::uint8_t p : indices) {
    const Colour c = palette.colours[p];
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  return out;
}

// Index 0 is transparent: (0, 0, 0, 0).
std::vector<std::uint8_t> rgba_of(const Palette& palette, std::span<const std::uint8_t> indices) {
  // Four bytes per index. Index 0 becomes (0, 0, 0, 0); every other index gets its palette colour
  // with alpha 255.
  std::vector<std::uint8_t> out;
  out.reserve(indices.size() * 4);
  for (const std::uint8_t p : indices) {
    const Colour c = palette.colours[p];
    if (p == 0) {
      out.insert(out.end(), {0, 0, 0, 0});
    } else {
      out.insert(out.end(), {c.r, c.g, c.b, 255});
    }
  }
  return out;
}

enum class Kind { Palette, Bitmap, Screen, Other };

// Expects an upper-case name; extract passes ascii_upper(name), so "room.pal" is classified as a
// palette.
Kind kind_of(std::string_view upper_name) {
  if (upper_name.ends_with(".PAL")) return Kind::Palette;
  if (upper_name.ends_with(".BMP")) return Kind::Bitmap;
  if (upper_name.ends_with(".SCR")) return Kind::Screen;
  return Kind::Other;
}

}  // namespace

// A palette becomes a 256 by 1 RGB strip. A screen becomes one RGB image, and each frame of a
// bitmap becomes its own RGBA image named FILE-i.png.
int extract(std::string_view dir, std::string_view name, std::string_view out_dir) {
  auto archive = open_directory(dir);
  if (!archive) return fail(archive.error());
  // Reads the entry's chunks first, so an absent or unreadable entry fails before the kind check;
  // the result itself is not kept.
  if (auto chunks = read_chunks(*archive, name); !chunks) return fail(chunks.error());
  const std::string upper = ascii_upper(name);
  const Kind kind = kind_of(upper);
  // What a file is named after comes from the archive: it must not lead out of OUTDIR.
  const std::string file = authoring::safe_file_name(upper);
  // Unsupported kinds fail before any directory is created.
  if (kind == Kind::Other) return fail(std::string(name) + " is not a palette, bitmap or screen");

  const fs::path out{std::string(out_dir)};
  std::error_code ec;
  fs::create_directories(out, ec);
  // create_directories reports no error for a directory that already exists.
  if (ec) return fail("cannot create " + display_path(out) + ": " + ec.message());

  if (kind == Kind::Palette) {
    auto palette = load_palette(*archive, name);
    if (!palette) return fail(palette.error());
    // The indices 0 to 255, in order, make a strip showing every palette entry once, left to
    // right.
    std::vector<std::uint8_t> indices(256);
    for (std::size_t i = 0; i < 256; ++i) indices[i] = static_cast<std::uint8_t>(i);
    const auto png = encode_png(256, 1, PngColour::Rgb, rgb_of(*palette, indices));
    return write_output(out / (file + ".png"), png) ? 0 : kFailed;
  }

  // Screens and bitmaps are coloured with ZEBOHUES.PAL, whatever palette the entry might otherwise
  // go with.
  auto palette = load_palette(*archive, "ZEBOHUES.PAL");
  if (!palette) return fail(palette.error());
  if (kind == Kind::Screen) {
    auto screen = load_screen_image(*archive, name);
    if (!screen) return fail(screen.error());
    // A screen without pixels writes no file and still exits with 0.
    if (screen->pixels.empty()) {
      print_warning(upper + " has no pixels; nothing written");
      return 0;
    }
    const auto png = encode_png(static_cast<std::uint32_t>(screen->width),
                                static_cast<std::uint32_t>(screen->height), PngColour::Rgb,
                                rgb_of(*palette, screen->pixels));
    return write_output(out / (file + ".png"), png) ? 0 : kFailed;
  }

  auto sheet = load_sprite_sheet(*archive, name);
  if (!sheet) return fail(sheet.error());
  for (std::size_t i = 0; i < sheet->frames.size(); ++i) {
    const Sprite& frame = sheet->frames[i];
    // An empty frame is skipped but keeps its number, so file suffixes always match frame
    // positions in the sheet. The first write that fails ends the command.
    if (frame.pixels.empty()) {
      print_warning(upper + " frame " + std::to_string(i) + " has no pixels; not written");
      continue;
    }
    const auto png = encode_png(static_cast<std::uint32_t>(frame.width),
                                static_cast<std::uint32_t>(frame.height), PngColour::Rgba,
                                rgba_of(*palette, frame.pixels));
    if (!write_output(out / (file + "-" + std::to_string(i) + ".png"), png)) return kFailed;
  }
  return 0;
}

}  // namespace ot::tool
