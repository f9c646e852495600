// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/executable_patch.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "assets/bytes.h"
#include "assets/exe_layout.h"
#include "assets/text.h"
#include "authoring/byte_writer.h"
#include "authoring/executable_writer.h"

namespace ot::authoring {

namespace {

using namespace exe_layout;

// Errors in this file are plain text, as the tool shows them; `shown` turns a reader's Result
// error into that text.
template <class T>
using Outcome = std::expected<T, std::string>;

// A reader's error as the text the tool shows for it.
template <class T>
Outcome<T> shown(Result<T> r) {
  if (!r) return std::unexpected(r.error().display_text());
  return std::move(*r);
}

// Puts the count before the singular or plural noun: count_of(1, "name", "names") gives "1 name",
// and count_of(0, ...) gives "0 names".
std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// ---- WAVE files

std::string channels_text(std::uint16_t channels) {
  // Wording for the error about a file that is not mono: 2 gives "stereo", and 6 gives
  // "6-channel".
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + "-channel";
}

}  // namespace

// Walks the RIFF chunks after the 12-byte header (RIFF, size, WAVE) and keeps the first "fmt " and
// the first "data" chunk, ignoring later duplicates. Both chunks are checked only after the walk,
// so their order in the file does not matter.
Outcome<std::vector<std::uint8_t>> read_wave_samples(Bytes file) {
  if (!has_text(file, 0, "RIFF") || !has_text(file, 8, "WAVE")) {
    return std::unexpected("the file is not a WAVE file");
  }
  std::optional<Bytes> format;
  std::optional<Bytes> data;
  ByteReader chunks(file, 12);
  // A chunk header is 8 bytes (a 4-byte id and a 32-bit size), so the two reads below cannot fail;
  // fewer trailing bytes are ignored.
  while (chunks.remaining() >= 8) {
    const Bytes id = *chunks.try_read_bytes(4);
    const std::uint32_t size = *chunks.try_read<std::uint32_t>();
    // A chunk that claims more than there is keeps what there is: some writers never fill in
    // the size of a recording's data.
    const std::size_t present = std::min<std::size_t>(size, chunks.remaining());
    const Bytes body = *chunks.try_read_bytes(present);
    if (has_text(id, 0, "fmt ") && !format) format = body;
    if (has_text(id, 0, "data") && !data) data = body;
    // Stops after a cut-short chunk, and after an odd-sized chunk whose pad byte is missing.
    // Otherwise it consumes that pad byte so the next id starts at an even offset; for example, a
    // 5-byte chunk is followed by one pad byte.
    if (present < size || ((size & 1u) != 0 && !chunks.try_read<std::uint8_t>())) break;
  }
  if (!format) return std::unexpected("the WAVE file has no \"fmt \" chunk");
  ByteReader fields(*format);
  const auto tag = fields.try_read<std::uint16_t>();
  const auto channels = fields.try_read<std::uint16_t>();
  // Format chunk layout: tag at 0 and channels at 2. The sample rate (4 bytes), byte rate (4) and
  // block alignment (2) are skipped, and bits per sample is at 14.
  const auto bits = fields.skip(10) ? fields.try_read<std::uint16_t>() : std::nullopt;
  if (!tag || !channels || !bits) return std::unexpected("the WAVE file's \"fmt \" chunk is short");
  if (*tag != 1) {
    return std::unexpected("the WAVE file is not PCM (format " + std::to_string(*tag) +
                           "); sounds must be 8-bit mono PCM");
  }
  if (*bits != 8 || *channels != 1) {
    return std::unexpected("the WAVE file is " + std::to_string(*bits) + "-bit " +
                           channels_text(*channels) + "; sounds must be 8-bit mono");
  }
  if (!data) return std::unexpected("the WAVE file has no \"data\" chunk");
  // Returns the samples as an owned vector, copied out of the data chunk.
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

namespace {

// ---- The tables

// A table of 17-byte records in the data segment as it is stored: each record's first word and
// its other 15 bytes, and where the table ends (after its end word).
struct StoredTable {
  // The marker is the record's first word (an ADS number or a catalog marker), paired with its
  // remaining 15 bytes; `end` is the segment offset just past the zero end word.
  std::vector<std::pair<std::uint16_t, Bytes>> records;
  std::size_t end = 0;
};

// Reads 17-byte records from `start` until a first word of zero; a table that runs off the segment
// without an end word is an error, not a partial table.
Outcome<StoredTable> stored_table(Bytes d, std::size_t start) {
  StoredTable table;
  ByteReader r(d, start);
  for (;;) {
    OT_TRY(const std::uint16_t marker, shown(r.read<std::uint16_t>()));
    if (marker == 0) break;
    OT_TRY(const Bytes rest, shown(r.read_bytes(kRecordSize - 2)));
    table.records.emplace_back(marker, rest);
  }
  table.end = r.position();
  return table;
}

// Writes the records of a table at `start`, its end word after them, and zeros over what is left
// of the old table; the space ends at `limit`.
Outcome<void> write_table(ByteWriter& out, std::size_t d, std::size_t start, std::size_t limit,
                          const StoredTable& old,
                          const std::vector<std::vector<std::uint8_t>>& records,
                          std::string_view what, std::string_view items) {
  // Counts the records that fit while leaving 2 bytes for the end word; for example, 100 bytes of
  // space give (100 - 2) / 17 = 5 records.
  const std::size_t room = (limit - start - 2) / kRecordSize;
  if (records.size() > room) {
    return std::unexpected(std::string(what) + " has " + std::to_string(records.size()) + " " +
                           std::string(items) + "; TOBELUND.SCR has room for " +
                           std::to_string(room));
  }
  std::size_t at = start;
  for (const auto& record : records) {
    out.put_bytes_at(d + at, record);
    at += kRecordSize;
  }
  out.put_u16_at(d + at, 0);
  at += 2;
  // Zeroes only old-table bytes inside this table's space; an old table that ran past `limit` is
  // cut there, so the next table's bytes are left as they are.
  const std::size_t old_end = std::min(old.end, limit);
  if (at < old_end) out.put_zeros_at(d + at, d + old_end);
  return {};
}

// The number must be 1..255; a changed name must pass the checks below, while an unchanged one
// passes as it is.
Outcome<void> check_ads_name(int number, const std::string& name, const ExecutableTables& base) {
  if (number < 1 || number > 255) {
    return std::unexpected("ADS number " + std::to_string(number) +
                           " cannot be stored: ADS numbers go from 1 to 255 (0 ends the table)");
  }
  // An unchanged name is copied as stored, whatever it decodes to.
  const auto old = base.ads_names.find(number);
  if (old != base.ads_names.end() && old->second == name) return {};
  const std::string label = "ADS name " + std::to_string(number) + " " + json_quote(name);
  // A changed name must fit the field, contain no zero byte, and come back unchanged from to_text.
  if (name.size() > kAdsNameField) {
    return std::unexpected(label + " is longer than " + std::to_string(kAdsNameField) + " bytes");
  }
  if (name.find('\0') != std::string::npos) return std::unexpected(label + " has a zero byte");
  if (to_text(name) != name) return std::unexpected(label + " is not UTF-8 text");
  return {};
}

Outcome<void> rewrite_ads_names(ByteWriter& out, std::size_t d_offset, Bytes d,
                                const ExecutableTables& base,
                                const std::map<int, std::string>& names) {
  // Every name is checked before any byte is written. A table equal to the base then leaves the
  // segment untouched.
  for (const auto& [number, name] : names) OT_CHECK(check_ads_name(number, name, base));
  if (names == base.ads_names) return {};
  OT_TRY(const StoredTable old, stored_table(d, kAdsNameOffset));

  // The numbers that stay keep their places; the stored bytes of a name are those of the number's
  // last record, which is the one the reader keeps.
  std::vector<int> order;
  std::map<int, Bytes> stored;
  for (const auto& [number, rest] : old.records) {
    if (!names.contains(number)) continue;
    if (std::find(order.begin(), order.end(), number) == order.end()) order.push_back(number);
    stored.insert_or_assign(number, rest);
  }
  // Numbers that are not in the old table follow in ascending order, the order in which the map
  // yields them.
  for (const auto& [number, name] : names) {
    if (std::find(order.begin(), order.end(), number) == order.end()) order.push_back(number);
  }

  std::vector<std::vector<std::uint8_t>> records;
  for (const int number : order) {
    const std::string& name = names.at(number);
    ByteWriter record;
    // The first word holds the ADS number, which check_ads_name has kept within 1..255.
    record.u16(static_cast<std::uint32_t>(number));
    const auto base_name = base.ads_names.find(number);
    // An unchanged name reuses its old 15 stored bytes, so anything in the field beyond the
    // decoded name is kept; a changed name is written zero-padded to the field.
    if (base_name != base.ads_names.end() && base_name->second == name) {
      record.bytes(stored.at(number));
    } else {
      record.fixed_text(name, kAdsNameField);
    }
    records.push_back(record.take());
  }
  // The ADS name table's space ends where the catalog begins.
  OT_CHECK(write_table(out, d_offset, kAdsNameOffset, kCatalogOffset, old, records,
                       "the ADS name table", "names"));

  // The reader recognises the release by the second name.
  if (records.size() < 2 || !has_text(records[1], 2, kAdsMarker)) {
    return std::unexpected(
        "the second ADS name must stay " + json_quote(kAdsMarker) +
        ", by which TOBELUND.SCR is recognised; " +
        (records.size() < 2 ? "the table would have " + count_of(records.size(), "name", "names")
                            : "it would be " + json_quote(names.at(order[1]))));
  }
  return {};
}

Outcome<void> rewrite_catalog(ByteWriter& out, std::size_t d_offset, Bytes d,
                              std::size_t layout_shift, const ExecutableTables& base,
                              const std::vector<CatalogEntry>& catalog) {
  // An unchanged catalog is not rewritten, so its stored marker words and bytes stay exactly as
  // they were.
  if (catalog == base.catalog) return {};
  OT_TRY(const StoredTable old, stored_table(d, kCatalogOffset));
  std::vector<std::vector<std::uint8_t>> records;
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    ByteWriter record;
    // Record i keeps the old record i's marker word, and records past the old count get 1. Old
    // markers are never 0 (0 ends the table), so no record can end the table early.
    record.u16(i < old.records.size() ? old.records[i].first : 1);
    // Writes the fields after the marker word in kCatalogFields order, each taking one byte or
    // four.
    for (const CatalogField& field : kCatalogFields) {
      if (field.size() == 1) {
        record.u8(field.get(catalog[i]));
      } else {
        record.u32(field.get(catalog[i]));
      }
    }
    records.push_back(record.take());
  }
  // The catalog's space ends at the generator positions, which sit `layout_shift` bytes later in
  // builds where check_build reports a shift.
  return write_table(out, d_offset, kCatalogOffset, kGeneratorPositionOffset + layout_shift, old,
                     records, "the scene catalog", "entries");
}

// ---- Sounds

// Where the next thing stored after `start` begins, if anything is.
std::optional<std::size_t> next_start(const NeLayout& layout, std::size_t start) {
  // Returns the smallest offset above `start` among the NE header parts, segment starts and
  // resource data starts; nullopt means nothing follows, so the sound is not bounded by another
  // item.
  std::optional<std::size_t> next;
  const auto consider = [&](std::size_t offset) {
    if (offset > start && (!next || offset < *next)) next = offset;
  };
  for (const std::size_t offset : layout.header_starts) consider(offset);
  for (const FileSpan& segment : layout.segments) consider(segment.offset);
  for (const NeResource& resource : layout.resources) consider(resource.data.offset);
  return next;
}

Outcome<void> replace_sound(ByteWriter& out, const NeLayout& layout, std::uint32_t number,
                            const std::vector<std::uint8_t>& samples) {
  const auto sound = layout.sounds.find(number);
  if (sound == layout.sounds.end()) {
    return std::unexpected("TOBELUND.SCR has no sound " + std::to_string(number));
  }
  // `sounds` maps a sound number to an index into `resources`.
  const NeResource& resource = layout.resources[sound->second];
  std::vector<std::uint8_t> wave = wave_sound(samples);
  const unsigned shift = layout.resource_shift;
  // The resource table counts lengths in units of 2^shift bytes, in a 16-bit word.
  const std::size_t units = (wave.size() + (std::size_t{1} << shift) - 1) >> shift;
  const std::size_t size = units << shift;
  const std::string name = "sound " + std::to_string(number);
  if (units > 0xFFFF) {
    return std::unexpected(name + " is too big: its resource needs " + std::to_string(size) +
                           " bytes; an NE resource holds at most " +
                           std::to_string(std::size_t{0xFFFF} << shift) + " bytes");
  }
  const std::size_t start = resource.data.offset;
  const auto limit = next_start(layout, start);
  if (limit && size > *limit - start) {
    return std::unexpected(name + " does not fit: its resource needs " + std::to_string(size) +
                           " bytes, and TOBELUND.SCR has room for " +
                           std::to_string(*limit - start) + " where it is stored");
  }
  // Zeros over the padding and over whatever the old sound took beyond the new one.
  const std::size_t old_end = std::min(start + resource.data.size, limit.value_or(SIZE_MAX));
  // Pads the sound to whole units, so the length word below covers exactly what is written.
  wave.resize(size, 0);
  out.put_bytes_at(start, wave);
  if (start + size < old_end) out.put_zeros_at(start + size, old_end);
  // The entry's second word is the length in units; the offset word stays, because the sound is
  // written where the old one was.
  out.put_u16_at(resource.entry + 2, static_cast<std::uint32_t>(units));
  return {};
}

// ---- The check

std::vector<float> as_samples(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> out;
  out.reserve(bytes.size());
  // Maps unsigned 8-bit samples to floats centred on 128, to compare with what read_executable
  // returns: 0 becomes -1.0, 128 becomes 0.0, and 255 becomes 0.9921875.
  for (const std::uint8_t b : bytes) out.push_back(static_cast<float>(b - 128) / 128.0f);
  return out;
}

// What the result must read as; a difference is a fault of this writer, not of the edits.
Outcome<void> check_result(Bytes result, const ExecutableTables& base,
                           const ExecutablePatch& patch) {
  // Reads the patched bytes with the same reader that read the original.
  const auto got = read_executable(result);
  if (!got) {
    return std::unexpected("the patched TOBELUND.SCR does not read back: " +
                           got.error().display_text());
  }
  const auto differs = [](std::string_view what) {
    return std::unexpected("the patched TOBELUND.SCR does not read back as intended: " +
                           std::string(what) + " differ");
  };
  // Without table edits, both tables must read back exactly as in `base`.
  const ExecutableEdits* edits = patch.tables ? &*patch.tables : nullptr;
  if (got->catalog != (edits ? edits->catalog : base.catalog)) return differs("the catalogs");
  if (got->ads_names != (edits ? edits->ads_names : base.ads_names)) {
    return differs("the ADS names");
  }
  const bool same_fixed_tables =
      got->walk_paths == base.walk_paths && got->walk_path_info == base.walk_path_info &&
      got->arrival_pose_paths == base.arrival_pose_paths &&
      got->transit_pose_paths == base.transit_pose_paths && got->walk_routes == base.walk_routes &&
      got->sea_sprites == base.sea_sprites && got->generator_words == base.generator_words &&
      got->generator_positions == base.generator_positions;
  if (!same_fixed_tables) return differs("the walk, sea-sprite or generator tables");
  if (got->sounds.size() != base.sounds.size()) return differs("the sound numbers");
  for (const auto& [number, samples] : base.sounds) {
    const auto it = got->sounds.find(number);
    if (it == got->sounds.end()) return differs("the sound numbers");
    const auto replaced = patch.sounds.find(number);
    // A replaced sound must read back as its new samples, and every other sound as before; both
    // sides are dereferenced, so contents are compared.
    const bool same = replaced == patch.sounds.end() ? *it->second == *samples
                                                     : *it->second == as_samples(replaced->second);
    if (!same) return differs("the samples of sound " + std::to_string(number));
  }
  return {};
}

}  // namespace

Outcome<std::vector<std::uint8_t>> patch_executable(Bytes original, const ExecutablePatch& patch) {
  // Both readers must accept the original before anything is written; their errors are passed on
  // as text.
  OT_TRY(const ExecutableTables base, shown(read_executable(original)));
  OT_TRY(const NeLayout layout, shown(read_ne_layout(original)));
  // All writes go into a full copy, so `original` is unchanged and untouched bytes carry over as
  // they were.
  ByteWriter out(std::vector<std::uint8_t>(original.begin(), original.end()));

  if (patch.tables) {
    // Segment numbers start at 1, hence the -1 when indexing.
    const FileSpan& segment = layout.segments.at(kDataSegment - 1);
    OT_TRY(const Bytes d, shown(ByteReader(original, segment.offset).read_bytes(segment.size)));
    // check_build gives this build's layout shift; here it is used only to find where the
    // catalog's space ends.
    OT_TRY(const std::size_t layout_shift, shown(check_build(d)));
    // The ADS names are rewritten before the catalog. Both read the old tables from `d`, the
    // original segment bytes, so neither sees the other's writes.
    OT_CHECK(rewrite_ads_names(out, segment.offset, d, base, patch.tables->ads_names));
    OT_CHECK(rewrite_catalog(out, segment.offset, d, layout_shift, base, patch.tables->catalog));
  }
  // Sounds are replaced in ascending number order; each one writes only its own resource span,
  // bounded by the next stored item.
  for (const auto& [number, samples] : patch.sounds) {
    OT_CHECK(replace_sound(out, layout, number, samples));
  }
  // The whole result is read back before it is returned; any mismatch is an error, and no bytes
  // are returned.
  OT_CHECK(check_result(out.view(), base, patch));
  return out.take();
}

}  // namespace ot::authoring
