// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/data_set_files.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "assets/data_error.h"
#include "assets/data_files.h"
#include "assets/decompress.h"
#include "assets/exe.h"
#include "assets/images.h"
#include "assets/text.h"
#include "authoring/archive_writer.h"
#include "authoring/byte_writer.h"
#include "authoring/compress.h"
#include "authoring/executable_json.h"
#include "authoring/executable_patch.h"
#include "authoring/executable_writer.h"
#include "authoring/image_writer.h"
#include "authoring/json.h"
#include "authoring/manifest.h"
#include "authoring/palette_text.h"
#include "authoring/png_import.h"
#include "authoring/script_assembler.h"
#include "present/png.h"

namespace ot::authoring {

namespace {

constexpr std::string_view kDefaultPalette = "ZEBOHUES.PAL";
constexpr std::string_view kTablesFile = "TOBELUND.json";
constexpr std::string_view kSoundFolder = "sounds";

// A reader's error as the text the tool prints.
template <class T>
std::expected<T, std::string> as_text(Result<T> r) {
  if (r) return std::move(*r);
  return std::unexpected(r.error().display_text());
}

// An error text with `prefix` (such as the file's name) in front.
template <class T>
std::expected<T, std::string> prefixed(std::expected<T, std::string> r, std::string_view prefix) {
  if (r) return std::move(*r);
  return std::unexpected(std::string(prefix) + r.error());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

// ---- File names -----------------------------------------------------------------------------

}  // namespace

std::string safe_file_name(std::string_view name) {
  std::string stem;
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    stem += plain ? c : '_';
  }
  // Empty names and names starting with '.' get a '_' in front: "" becomes "_" and ".." becomes
  // "_..".
  if (stem.empty() || stem.front() == '.') stem.insert(stem.begin(), '_');
  return stem;
}

namespace {

// Names from the archive become safe, distinct file names (distinct also where letter case does
// not count).
class FileNames {
 public:
  // Reserved names go in upper case, like every name `unique` hands out, so no resource can take
  // the manifest's, the executable's, the tables' or the sound folder's name in any letter case.
  FileNames() {
    for (std::string_view reserved : {kManifestFile, kExecutableFile, kTablesFile, kSoundFolder})
      taken_.insert(ascii_upper(reserved));
  }

  std::string unique(std::string_view name, std::string_view extension) {
    const std::string stem = safe_file_name(name);
    std::string candidate = stem + std::string(extension);
    // `insert` fails when the upper-case name is already taken, so the number counts up from 2
    // with the extension after it: a second "BOTTLE" with ".png" becomes "BOTTLE~2.png", a third
    // "BOTTLE~3.png". Names differing only in case ("a.txt", "A.txt") collide too.
    for (int n = 2; !taken_.insert(ascii_upper(candidate)).second; ++n) {
      candidate = stem + "~" + std::to_string(n) + std::string(extension);
    }
    return candidate;
  }

 private:
  std::set<std::string> taken_;
};

// The resource's name without its extension ("BOTTLE" of "BOTTLE.TTM").
std::string_view stem_of(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name with no dot, or whose only dot is at the front (".PAL"), comes back whole.
  return dot == name.npos || dot == 0 ? name : name.substr(0, dot);
}

// ---- Chunk streams --------------------------------------------------------------------------

struct StoredChunk {
  std::string tag;
  bool container = false;
  std::uint32_t size = 0;  // a container's size word without bit 31
  Bytes payload;
};

// Splits a resource's bytes into a flat list in stored order. Each chunk is a 4-byte tag and a
// 32-bit word whose bit 31 marks a container. A container's payload is not read, so the chunks it
// holds follow as entries of their own.
std::vector<StoredChunk> stored_chunks(Bytes data) {
  std::vector<StoredChunk> out;
  ByteReader stream(data);
  // Trailing bytes too few for a tag and size word are dropped.
  while (stream.remaining() >= 8) {
    // At least 8 bytes remain here, so both the tag and the word have their bytes.
    const Bytes tag = *stream.try_read_bytes(4);
    const std::uint32_t word = *stream.try_read<std::uint32_t>();
    StoredChunk c{
        std::string(tag.begin(), tag.end()), (word & 0x80000000u) != 0, word & 0x7FFFFFFFu, {}};
    if (!c.container) {
      const auto payload = stream.try_read_bytes(word);
      if (!payload) break;  // the reader has refused such a resource already
      c.payload = *payload;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// How many of the chunks after container `i` its size word covers: the count whose bytes add up
// to it, or all the rest when none does.
std::uint32_t contained_count(const std::vector<StoredChunk>& chunks, std::size_t i) {
  // Each following chunk adds its 8 header bytes plus its payload; a nested container adds only 8,
  // since its members are summed as later entries. Example: a container of size 20 followed by
  // payloads of 4 and 0 bytes sums 12, then 20, so it covers 2 chunks. Packer::resource sizes
  // containers the same way.
  std::uint64_t sum = 0;
  for (std::size_t j = i + 1; j < chunks.size(); ++j) {
    sum += 8 + (chunks[j].container ? 0 : chunks[j].payload.size());
    if (sum == chunks[i].size) return static_cast<std::uint32_t>(j - i);
    if (sum > chunks[i].size) break;
  }
  return static_cast<std::uint32_t>(chunks.size() - i - 1);
}

Compression compression_of(Bytes payload) {
  // An empty payload reads as method 0. Only method byte 1 means run-length; every other byte is
  // taken as LZW.
  const std::uint8_t method = payload.empty() ? 0 : payload[0];
  return method == 1 ? Compression::RunLength : Compression::Lzw;
}

std::vector<std::uint8_t> compress(Compression method, std::span<const std::uint8_t> bytes) {
  return method == Compression::RunLength ? rle_compress(bytes) : lzw_compress(bytes);
}

// The chunks each kind makes from its editable files; the first two are compressed.
struct KindChunks {
  ResourceKind kind;
  std::string_view extension;   // of the resource name
  std::string_view plain_tag;   // stored as it is
  std::string_view packed_tag;  // compressed ("" when the kind has none)
};

// Unpacker::resource picks a row by the end of the resource name, which is case-sensitive.
// Palettes have only a stored chunk. Kinds without a row, such as Raw, are never unpacked into
// files.
constexpr KindChunks kKindChunks[] = {
    {ResourceKind::Palette, ".PAL", "VGA:", ""},    {ResourceKind::Bitmap, ".BMP", "INF:", "BIN:"},
    {ResourceKind::Screen, ".SCR", "DIM:", "BIN:"}, {ResourceKind::Ttm, ".TTM", "PAG:", "TT3:"},
    {ResourceKind::Ads, ".ADS", "RES:", "SCR:"},
};

const KindChunks* kind_chunks(ResourceKind kind) {
  for (const KindChunks& k : kKindChunks) {
    if (k.kind == kind) return &k;
  }
  // Packer::resource dereferences this result only after returning early for Raw.
  return nullptr;
}

bool is_content_tag(const KindChunks& k, std::string_view tag) {
  // The empty check keeps a kind without a packed chunk from matching an empty tag.
  return tag == k.plain_tag || (!k.packed_tag.empty() && tag == k.packed_tag);
}

// ---- Unpacking ------------------------------------------------------------------------------

struct Unpacker {
  const ResourceArchive& archive;
  // Colours used for every PNG written while unpacking: the chosen palette, or grey.
  Palette palette;
  // Shared by all resources, so no two files of the unpacked set get the same name.
  FileNames names;
  UnpackedDataSet out;

  void add(std::string path, std::vector<std::uint8_t> bytes) {
    out.files.push_back({std::move(path), std::move(bytes)});
  }

  // The resource's editable files and its plan, or the reason it cannot be read as `kind`.
  std::expected<ResourcePlan, std::string> as_kind(const std::string& name, Bytes data,
                                                   const KindChunks& k) {
    OT_TRY(const ChunkMap chunks, as_text(read_chunks(archive, name)));
    const auto chunk = [&](std::string_view tag) { return as_text(get_chunk(chunks, name, tag)); };
    // Fetches a chunk and decompresses it; the method byte and unpacked size in front of the
    // payload tell how.
    const auto unpacked =
        [&](std::string_view tag) -> std::expected<std::vector<std::uint8_t>, std::string> {
      OT_TRY(const Bytes payload, chunk(tag));
      return as_text(decompress_chunk(payload));
    };

    ResourcePlan plan;
    plan.name = name;
    plan.kind = k.kind;
    std::vector<NamedFile> files;
    switch (k.kind) {
      case ResourceKind::Palette: {
        OT_TRY(const Bytes vga, chunk("VGA:"));
        // The text keeps the stored 6-bit values. The swatch PNG is only for looking at:
        // Packer::content reads back just the text file.
        const Palette6 stored = palette_from_chunk(vga);
        plan.file = names.unique(name, ".txt");
        plan.picture = names.unique(name, ".png");
        files.push_back({plan.file, bytes_of(palette_text(stored))});
        files.push_back({*plan.picture, palette_swatches(to_palette(stored))});
        break;
      }
      case ResourceKind::Bitmap: {
        OT_TRY(const SpriteSheet sheet, as_text(load_sprite_sheet(archive, name)));
        plan.file = names.unique(name, "");  // the folder of its frames
        // At least 3 digits, more when the count needs them. 1000 frames give 4 digits, so the
        // files are 0000.png to 0999.png, sorting in frame order.
        const std::size_t digits =
            std::max<std::size_t>(3, std::to_string(sheet.frames.size()).size());
        for (std::size_t i = 0; i < sheet.frames.size(); ++i) {
          const Sprite& s = sheet.frames[i];
          FramePlan frame{std::nullopt, static_cast<std::uint16_t>(s.width),
                          static_cast<std::uint16_t>(s.height)};
          // A frame without pixels gets no file, but its width and height still go into the plan
          // for the INF: chunk.
          if (!s.pixels.empty()) {
            std::string number = std::to_string(i);
            number.insert(0, digits - number.size(), '0');
            frame.file = plan.file + "/" + number + ".png";
            files.push_back(
                {*frame.file, encode_indexed_png(static_cast<std::uint32_t>(s.width),
                                                 static_cast<std::uint32_t>(s.height),
                                                 pixel_colours(palette), true, s.pixels)});
          }
          plan.frames.push_back(std::move(frame));
        }
        break;
      }
      case ResourceKind::Screen: {
        OT_TRY(const ScreenImage screen, as_text(load_screen_image(archive, name)));
        plan.width = static_cast<std::uint16_t>(screen.width);
        plan.height = static_cast<std::uint16_t>(screen.height);
        plan.file = names.unique(name, ".png");
        // Refusing here makes `resource` keep the screen as raw bytes with a warning.
        if (screen.pixels.empty()) {
          return std::unexpected("a screen without pixels");
        }
        files.push_back(
            {plan.file, encode_indexed_png(static_cast<std::uint32_t>(screen.width),
                                           static_cast<std::uint32_t>(screen.height),
                                           pixel_colours(palette), false, screen.pixels)});
        break;
      }
      case ResourceKind::Ttm:
      case ResourceKind::Ads: {
        const bool ttm = k.kind == ResourceKind::Ttm;
        // The stored chunk (PAG: or RES:) and the decompressed code chunk (TT3: or SCR:) are
        // disassembled together into one text file.
        OT_TRY(const Bytes stored, chunk(k.plain_tag));
        OT_TRY(const std::vector<std::uint8_t> code, unpacked(k.packed_tag));
        // Dropping the extension gives "BOTTLE.ttm" rather than "BOTTLE.TTM.ttm".
        plan.file = names.unique(stem_of(name), ttm ? ".ttm" : ".ads");
        files.push_back({plan.file, bytes_of(ttm ? disassemble_ttm(stored, code)
                                                 : disassemble_ads(stored, code))});
        break;
      }
      case ResourceKind::Raw:
        break;
    }

    // The chunk list: the content chunks (the last of each tag, as the reader takes them) come
    // from the files above, every other chunk is kept as bytes.
    const std::vector<StoredChunk> stored = stored_chunks(data);
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const StoredChunk& c = stored[i];
      ChunkPlan chunk_plan;
      chunk_plan.tag = c.tag;
      // Later containers do not count; only a later chunk with payload and the same tag makes this
      // one an earlier duplicate.
      const bool last_of_tag =
          std::none_of(stored.begin() + static_cast<std::ptrdiff_t>(i) + 1, stored.end(),
                       [&](const StoredChunk& o) { return !o.container && o.tag == c.tag; });
      if (c.container) {
        chunk_plan.container = true;
        chunk_plan.contains = contained_count(stored, i);
      } else if (is_content_tag(k, c.tag) && last_of_tag) {
        // Recording the method from the stored method byte makes packing use the same encoder.
        if (c.tag == k.packed_tag) chunk_plan.compression = compression_of(c.payload);
      } else {
        // Colons are dropped, so chunk "VER:" of "BOTTLE.TTM" is saved as "BOTTLE.TTM.VER.bin".
        std::string tag_name;
        for (const char ch : c.tag) {
          if (ch != ':') tag_name += ch;
        }
        chunk_plan.file = names.unique(name + "." + tag_name, ".bin");
        files.push_back({*chunk_plan.file, {c.payload.begin(), c.payload.end()}});
      }
      plan.chunks.push_back(std::move(chunk_plan));
    }
    for (NamedFile& f : files) out.files.push_back(std::move(f));
    return plan;
  }

  ResourcePlan resource(const std::string& name, Bytes data) {
    // Each row whose extension ends the name is tried. A failure adds a warning, and when no row
    // succeeds the resource is saved whole as a .bin file and planned as Raw.
    for (const KindChunks& k : kKindChunks) {
      if (!name.ends_with(k.extension)) continue;
      auto plan = as_kind(name, data, k);
      if (plan) return std::move(*plan);
      out.warnings.push_back(name + ": kept as raw bytes (" + plan.error() + ")");
    }
    ResourcePlan plan;
    plan.name = name;
    plan.file = names.unique(name, ".bin");
    add(plan.file, {data.begin(), data.end()});
    return plan;
  }
};

}  // namespace

// Inverse of the reader's (byte - 128) / 128: 0.5 becomes lround(64) + 128 = 192, and -1 becomes
// 0.
std::vector<std::uint8_t> stored_samples(std::span<const float> samples) {
  std::vector<std::uint8_t> stored;
  stored.reserve(samples.size());
  for (const float s : samples)
    stored.push_back(static_cast<std::uint8_t>(std::lround(s * 128.0f) + 128));
  return stored;
}

std::expected<UnpackedDataSet, std::string> unpack_data_set(
    const ResourceArchive& archive, std::span<const std::uint8_t> executable) {
  Manifest manifest;
  Palette6 palette6 = grey_palette();
  for (const auto& [name, entry] : archive.index) {
    // The first .PAL resource with a VGA: chunk is taken. After that, only kDefaultPalette may
    // replace it, so the default wins whenever it is present and readable.
    if (!name.ends_with(".PAL") || (manifest.palette && name != kDefaultPalette)) continue;
    if (auto chunks = read_chunks(archive, name)) {
      if (const Chunk* vga = chunks->find("VGA:")) {
        palette6 = palette_from_chunk(vga->payload);
        manifest.palette = name;
      }
    }
  }
  // Fresh FileNames and an empty result; the palette colours every picture unpacked below.
  Unpacker unpacker{archive, to_palette(palette6), {}, {}};

  // Archive order: the order of the resources in RESOURCE.001.
  std::vector<std::pair<std::size_t, std::string>> order;
  for (const auto& [name, entry] : archive.index) order.emplace_back(entry.offset, name);
  // Sorting pairs by offset gives the stored order, with equal offsets ordered by name. Manifest
  // resources, and so the packed archive, keep this order.
  std::sort(order.begin(), order.end());
  for (const auto& [offset, name] : order) {
    const ResourceEntry& entry = archive.index.at(name);
    const Bytes data = Bytes(archive.bytes).subspan(entry.offset, entry.size);
    manifest.resources.push_back(unpacker.resource(name, data));
  }

  // An unreadable executable gives only a warning and no executable plan, so pack_data_set then
  // writes no TOBELUND.SCR.
  if (!executable.empty()) {
    if (auto tables = read_executable(executable)) {
      ExecutablePlan plan{std::string(kExecutableFile), std::string(kTablesFile), {}};
      // The original bytes are kept because pack_executable patches them rather than building an
      // executable from scratch.
      unpacker.add(plan.file, {executable.begin(), executable.end()});
      unpacker.add(plan.tables, bytes_of(executable_tables_json(*tables)));
      for (const auto& [number, samples] : tables->sounds) {
        std::string file = std::string(kSoundFolder) + "/" + std::to_string(number) + ".wav";
        // Each sound is written as 8-bit WAVE under sounds/<number>.wav, and its path goes into
        // the plan by sound number.
        unpacker.add(file, wave_sound(stored_samples(*samples)));
        plan.sounds.emplace(number, std::move(file));
      }
      manifest.executable = std::move(plan);
    } else {
      unpacker.out.warnings.push_back("TOBELUND.SCR not unpacked: " +
                                      tables.error().display_text());
    }
  }

  // The manifest is written last, once every plan is known, but is placed first among the files.
  UnpackedDataSet out = std::move(unpacker.out);
  out.files.insert(out.files.begin(),
                   NamedFile{std::string(kManifestFile), bytes_of(write_manifest(manifest))});
  return out;
}

// ---- Packing --------------------------------------------------------------------------------

namespace {

struct Packer {
  // Callback for files of the unpacked folder; its errors already name the file.
  const ReadUnpackedFile& read;
  // Used to turn PNG colours back into palette indices.
  Palette palette;

  // Reads a PNG, requires it to match the manifest's size and converts it to 4-bit indices. Every
  // error is prefixed with the file's name.
  std::expected<std::vector<std::uint8_t>, std::string> pixels_of(const std::string& file,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height) {
    OT_TRY(const std::vector<std::uint8_t> bytes, read(file));
    const std::string prefix = file + ": ";
    OT_TRY(const PngPicture picture, prefixed(read_png(bytes), prefix));
    if (picture.width != width || picture.height != height) {
      return std::unexpected(file + ": the picture is " + std::to_string(picture.width) + " x " +
                             std::to_string(picture.height) + " but the manifest says " +
                             std::to_string(width) + " x " + std::to_string(height));
    }
    return prefixed(to_four_bit(picture, palette), prefix);
  }

  // The content of chunk `tag` of resource `r`: (stored payload, or bytes to compress).
  std::expected<std::vector<std::uint8_t>, std::string> content(const ResourcePlan& r,
                                                                const KindChunks& k,
                                                                std::string_view tag) {
    const bool plain = tag == k.plain_tag;
    switch (r.kind) {
      case ResourceKind::Palette: {
        OT_TRY(const std::vector<std::uint8_t> text, read(r.file));
        OT_TRY(const Palette6 p, read_palette_text(text_of(text), r.file));
        std::vector<std::uint8_t> vga;
        // Entries are concatenated in palette order, each contributing its bytes.
        for (const auto& entry : p) vga.insert(vga.end(), entry.begin(), entry.end());
        return vga;
      }
      case ResourceKind::Bitmap: {
        // INF: is 16-bit words: the frame count, then every width, then every height. Two frames
        // of 10 x 4 and 6 x 6 give 2, 10, 6, 4, 6 (10 bytes).
        ByteWriter info;
        info.u16(static_cast<std::uint32_t>(r.frames.size()));
        for (const FramePlan& f : r.frames) info.u16(f.width);
        for (const FramePlan& f : r.frames) info.u16(f.height);
        if (plain) return info.take();
        // BIN: is every frame's pixels in frame order, packed together by pack_nibbles.
        std::vector<std::uint8_t> pixels;
        for (std::size_t i = 0; i < r.frames.size(); ++i) {
          const FramePlan& f = r.frames[i];
          if (!f.file) {
            // A frame of zero area without a file adds nothing.
            if (std::size_t{f.width} * f.height == 0) continue;
            return std::unexpected(r.name + ": frame " + std::to_string(i) +
                                   " has pixels but no file");
          }
          OT_TRY(const std::vector<std::uint8_t> frame, pixels_of(*f.file, f.width, f.height));
          pixels.insert(pixels.end(), frame.begin(), frame.end());
        }
        return pack_nibbles(pixels);
      }
      case ResourceKind::Screen: {
        if (plain) {
          ByteWriter dim;
          // DIM: is the width, then the height.
          dim.u16(r.width).u16(r.height);
          return dim.take();
        }
        OT_TRY(const std::vector<std::uint8_t> pixels, pixels_of(r.file, r.width, r.height));
        return pack_nibbles(pixels);
      }
      case ResourceKind::Ttm: {
        OT_TRY(const std::vector<std::uint8_t> text, read(r.file));
        const auto source = assemble_ttm(text_of(text));
        if (!source) return std::unexpected(error_in_file(r.file, source.error()));
        // The same assembled source gives both chunks: PAG: from its page data, TT3: from its
        // bytecode.
        return plain ? page_chunk_payload(*source) : source->bytecode;
      }
      case ResourceKind::Ads: {
        OT_TRY(const std::vector<std::uint8_t> text, read(r.file));
        const auto source = assemble_ads(text_of(text));
        if (!source) return std::unexpected(error_in_file(r.file, source.error()));
        return plain ? res_chunk_payload(*source) : source->program;
      }
      case ResourceKind::Raw:
        break;
    }
    // Reached only when `content` is called for a Raw resource.
    return std::unexpected(r.name + ": no content for " + std::string(tag));
  }

  std::expected<std::vector<std::uint8_t>, std::string> resource(const ResourcePlan& r,
                                                                 const std::string& at) {
    // Raw resources are the .bin file's bytes unchanged.
    if (r.kind == ResourceKind::Raw) return read(r.file);
    const KindChunks& k = *kind_chunks(r.kind);
    // Each chunk's bytes (tag, size word, payload); containers get their size word at the end.
    std::vector<std::vector<std::uint8_t>> parts;
    // First pass: every chunk except containers gets its final bytes.
    for (std::size_t i = 0; i < r.chunks.size(); ++i) {
      const ChunkPlan& c = r.chunks[i];
      const std::string where = at + ".chunks[" + std::to_string(i) + "]";
      if (c.container) {
        // The count is checked so the second pass never indexes past the chunk list.
        if (c.contains > r.chunks.size() - i - 1) {
          return std::unexpected("manifest.json: " + where + ".container counts " +
                                 std::to_string(c.contains) + " chunks, but only " +
                                 std::to_string(r.chunks.size() - i - 1) + " follow");
        }
        // An empty placeholder keeps `parts` parallel to `r.chunks`.
        parts.push_back({});
        continue;
      }
      std::vector<std::uint8_t> payload;
      // A chunk with a file is stored as those bytes, even when its tag is a content tag.
      if (c.file) {
        OT_TRY(payload, read(*c.file));
      } else if (is_content_tag(k, c.tag)) {
        OT_TRY(payload, content(r, k, c.tag));
        if (c.tag == k.packed_tag) {
          // Plans without a recorded method are packed with LZW.
          payload = compress(c.compression == Compression::None ? Compression::Lzw : c.compression,
                             payload);
        }
      } else {
        return std::unexpected("manifest.json: " + where + " (" + c.tag + ") needs a file: a " +
                               std::string(kind_name(r.kind)) + " makes only " +
                               std::string(k.plain_tag) +
                               (k.packed_tag.empty() ? "" : " and " + std::string(k.packed_tag)));
      }
      // Bit 31 of the size word marks containers, so a payload needs at most 31 bits.
      if (payload.size() > 0x7FFFFFFFu) return std::unexpected(where + ": chunk too large");
      parts.push_back(chunk(c.tag, payload));
    }
    // Second pass, counting from the last chunk down to 0. Each container covers `contains`
    // chunks: a nested container counts 8, any other chunk counts its whole bytes. Two chunks with
    // payloads of 4 and 0 give 12 + 8 = 20, so the word is 0x80000014.
    for (std::size_t i = r.chunks.size(); i-- > 0;) {
      if (!r.chunks[i].container) continue;
      std::size_t size = 0;
      for (std::size_t j = i + 1; j <= i + r.chunks[i].contains; ++j) {
        size += r.chunks[j].container ? 8 : parts[j].size();
      }
      ByteWriter head;
      head.fixed_text(r.chunks[i].tag, 4).u32(0x80000000u | static_cast<std::uint32_t>(size));
      parts[i] = head.take();
    }
    std::vector<std::uint8_t> data;
    for (const auto& part : parts) data.insert(data.end(), part.begin(), part.end());
    return data;
  }
};

// Rebuilds the executable from the original: its tables are the base for the JSON edits, and it is
// then patched.
std::expected<std::vector<std::uint8_t>, std::string> pack_executable(
    const ExecutablePlan& plan, const ReadUnpackedFile& read) {
  OT_TRY(const std::vector<std::uint8_t> original, read(plan.file));
  OT_TRY(const ExecutableTables base,
         prefixed(as_text(read_executable(original)), plan.file + ": "));
  OT_TRY(const std::vector<std::uint8_t> json, read(plan.tables));
  const std::string in_tables = plan.tables + ": ";
  OT_TRY(const Json doc, prefixed(parse_json(text_of(json)), in_tables));
  ExecutablePatch patch;
  OT_TRY(patch.tables, prefixed(executable_edits_from_json(doc, base), in_tables));
  for (const auto& [number, file] : plan.sounds) {
    OT_TRY(const std::vector<std::uint8_t> wave, read(file));
    OT_TRY(std::vector<std::uint8_t> samples, prefixed(read_wave_samples(wave), file + ": "));
    const auto it = base.sounds.find(number);
    // A sound whose WAVE samples equal the original's stored bytes is left out of the patch.
    if (it != base.sounds.end() && stored_samples(*it->second) == samples) continue;
    patch.sounds.emplace(number, std::move(samples));
  }
  return prefixed(patch_executable(original, patch), plan.file + ": ");
}

}  // namespace

// The manifest drives everything: palette first, then each resource in manifest order, then the
// executable.
std::expected<std::vector<NamedFile>, std::string> pack_data_set(const ReadUnpackedFile& read) {
  OT_TRY(const std::vector<std::uint8_t> manifest_bytes, read(std::string(kManifestFile)));
  OT_TRY(const Manifest manifest,
         prefixed(read_manifest(text_of(manifest_bytes)), std::string(kManifestFile) + ": "));

  Palette6 palette6 = grey_palette();
  if (manifest.palette) {
    // The palette name is matched without regard to case, and only among resources planned as
    // palettes. A palette kept as raw bytes is therefore an error here.
    const auto it = std::find_if(manifest.resources.begin(), manifest.resources.end(),
                                 [&](const ResourcePlan& r) {
                                   return r.kind == ResourceKind::Palette &&
                                          ascii_upper(r.name) == ascii_upper(*manifest.palette);
                                 });
    if (it == manifest.resources.end()) {
      return std::unexpected(std::string(kManifestFile) + ": palette " +
                             json_quote(*manifest.palette) + " is not a palette resource");
    }
    OT_TRY(const std::vector<std::uint8_t> text, read(it->file));
    // The edited palette text, not the original palette, converts the PNGs back to indices.
    OT_TRY(palette6, read_palette_text(text_of(text), it->file));
  }
  Packer packer{read, to_palette(palette6)};

  std::vector<ArchiveResource> resources;
  for (std::size_t i = 0; i < manifest.resources.size(); ++i) {
    const ResourcePlan& r = manifest.resources[i];
    OT_TRY(std::vector<std::uint8_t> data,
           packer.resource(r, "resources[" + std::to_string(i) + "]"));
    resources.push_back({r.name, std::move(data)});
  }
  // Resources go to write_archive in manifest order.
  ArchiveFiles archive = write_archive(resources);
  std::vector<NamedFile> out;
  out.push_back({std::string(kMapFile), std::move(archive.map)});
  out.push_back({std::string(kArchiveFile), std::move(archive.data)});
  if (manifest.executable) {
    OT_TRY(std::vector<std::uint8_t> exe, pack_executable(*manifest.executable, read));
    out.push_back({std::string(kExecutableFile), std::move(exe)});
  }
  return out;
}

}  // namespace ot::authoring
