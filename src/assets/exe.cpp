// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/exe.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "assets/exe_layout.h"
#include "assets/text.h"

namespace ot {

namespace {

using namespace exe_layout;

// Positions and sizes read from the file go to the byte reader, which compares them with what is
// left of the slice; the only sums formed here are of layout constants, so none can wrap.

constexpr std::size_t kSoundBudget = 16 * 1024 * 1024;

constexpr std::string_view kUnsupportedBuild =
    "unsupported TOBELUND.SCR build (expected the 1992 release)";

std::unexpected<DataError> truncated() {
  return invalid(std::string(kTruncatedData));
}

// Walks a table of 17-byte records that ends at a record whose first word is 0. Each record
// must fit in the segment, and so must the word after it. `visit` gets a reader over the
// record's fields after that word.
template <class Visit>
Result<void> walk_records(Bytes d, std::size_t start, Visit visit) {
  // The marker is peeked, not read, so it stays the first word of the record that read_bytes
  // takes. The fields reader starts at offset 2 of that record, just past the marker.
  for (ByteReader table(d, start);;) {
    const auto marker = table.peek<std::uint16_t>();
    if (!marker) return truncated();
    if (*marker == 0) return {};
    OT_TRY(const Bytes record, table.read_bytes(kRecordSize));
    ByteReader fields(record, 2);
    // An error from visit ends the walk and is returned unchanged.
    OT_CHECK(visit(*marker, fields));
  }
}

// Fields are read in kCatalogFields order, one byte or four each as field.size() says. A field
// running past the record returns the reader's error.
Result<CatalogEntry> read_catalog_entry(ByteReader& r) {
  CatalogEntry e;
  for (const CatalogField& field : kCatalogFields) {
    if (field.size() == 1) {
      OT_TRY(const std::uint8_t v, r.read<std::uint8_t>());
      field.set(e, v);
    } else {
      OT_TRY(const std::uint32_t v, r.read<std::uint32_t>());
      field.set(e, v);
    }
  }
  return e;
}

// Each step is three words (flags, x, y), read until an all-zero triple, which is not stored. The
// top bit of the first word becomes the flag and the low 15 bits the value, so 0x8005 gives 5 and
// true. Reaching the segment's end first returns the reader's error.
Result<WalkPath> read_walk_path(Bytes d, std::size_t offset) {
  WalkPath path;
  for (ByteReader steps(d, offset);;) {
    OT_TRY(const std::uint16_t w, steps.read<std::uint16_t>());
    OT_TRY(const std::int16_t x, steps.read<std::int16_t>());
    OT_TRY(const std::int16_t y, steps.read<std::int16_t>());
    if (w == 0 && x == 0 && y == 0) return path;
    path.push_back(WalkStep{x, y, static_cast<std::uint16_t>(w & 0x7FFF), (w & 0x8000) != 0});
  }
}

// Unlike a walk path's terminator, the 0xFFF9 end word is kept as the route's last element.
Result<std::vector<std::uint16_t>> read_route(Bytes d, std::size_t offset) {
  std::vector<std::uint16_t> words;
  for (ByteReader route(d, offset);;) {
    OT_TRY(const std::uint16_t w, route.read<std::uint16_t>());
    words.push_back(w);
    if (w == 0xFFF9) return words;
  }
}

// Reads at most kSeaSpriteListSize bytes, stopping early at 0xFF or the end of the segment; it
// never fails. A list starting with 0xFF is empty.
std::vector<std::uint8_t> sea_sprite_list(Bytes d, std::size_t offset) {
  std::vector<std::uint8_t> frames;
  ByteReader list(d, offset);
  for (std::size_t i = 0; i < kSeaSpriteListSize; ++i) {
    const auto b = list.try_read<std::uint8_t>();
    if (!b || *b == 0xFF) break;
    frames.push_back(*b);
  }
  return frames;
}

// "WAVESFX" followed by an optional '+' and decimal digits naming a 32-bit sound number.
std::optional<std::uint32_t> sound_number(std::string_view name) {
  if (name.size() <= 6 || !name.starts_with(kSoundPrefix)) return std::nullopt;
  std::string_view digits = name.substr(kSoundPrefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // A bare "WAVESFX" or "WAVESFX+" leaves no digits and is rejected.
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The check runs after each digit in 64 bits, so 4294967295 is accepted and 4294967296
    // rejected. Leading zeros are allowed: "WAVESFX007" gives 7.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Walks chunks from offset 12 and converts the first "data" chunk as unsigned 8-bit samples, so 0
// gives -1.0, 128 gives 0.0 and 255 gives 127/128. Other chunks, the format chunk included, are
// skipped without being checked.
Result<std::vector<float>> parse_wave(Bytes wave) {
  if (!has_text(wave, 0, "RIFF") || !has_text(wave, 8, "WAVE")) return invalid("bad WAVE resource");
  ByteReader chunks(wave, 12);
  while (chunks.remaining() >= 8) {
    const bool is_data = has_text(wave, chunks.position(), "data");
    OT_CHECK(chunks.skip(4));
    OT_TRY(const std::uint32_t size, chunks.read<std::uint32_t>());
    if (is_data) {
      // A data chunk whose stated size runs past the resource is cut to what remains rather than
      // rejected.
      OT_TRY(const Bytes data, chunks.read_bytes(std::min<std::size_t>(size, chunks.remaining())));
      std::vector<float> samples;
      samples.reserve(data.size());
      for (const std::uint8_t b : data) {
        samples.push_back(static_cast<float>(static_cast<int>(b) - 128) / 128.0f);
      }
      return samples;
    }
    // Chunks are padded to even sizes, so a size of 5 skips 6 bytes. The sum is formed in 64 bits
    // so 0xFFFFFFFF cannot wrap. A skip past the end leaves the loop with the no-data error.
    const std::uint64_t skip = std::uint64_t{size} + (size & 1u);
    if (skip > chunks.remaining()) break;
    OT_CHECK(chunks.skip(static_cast<std::size_t>(skip)));
  }
  return invalid("WAVE resource without data");
}

using ResourceKey = std::pair<std::uint16_t, std::uint16_t>;  // type, identifier

// A word of the NE header at `e`.
Result<std::uint16_t> ne_word(Bytes file, std::size_t e, std::size_t field) {
  ByteReader header(file, e);
  OT_CHECK(header.skip(field));
  return header.read<std::uint16_t>();
}

Result<std::size_t> ne_header(Bytes file) {
  // The NE header's offset is the 32-bit word at 60. A file too short for it, or not starting with
  // "MZ", is reported as not an executable.
  const auto e = ByteReader(file, 60).try_read<std::uint32_t>();
  if (!e || !has_text(file, 0, "MZ")) return invalid("TOBELUND is not an executable");
  if (!has_text(file, *e, "NE")) return invalid("TOBELUND is not a Win16 NE executable");
  return std::size_t{*e};
}

struct ResourceTable {
  unsigned shift = 0;
  std::vector<NeResource> resources;  // table order
};

// After the alignment shift come groups: a type word (0 ends the table), a count, four skipped
// bytes and count 12-byte entries. Each entry's offset and length words are shifted by the
// alignment, so with shift 4, offset 0x20 means file offset 0x200.
Result<ResourceTable> read_resource_table(Bytes file, std::size_t e) {
  OT_TRY(const std::uint16_t table_offset, ne_word(file, e, kNeResourceTable));
  ByteReader table(file, e);
  OT_CHECK(table.skip(table_offset));
  OT_TRY(const std::uint16_t shift, table.read<std::uint16_t>());
  // Rejecting shifts of 16 or more keeps every shifted 16-bit value below 2^31.
  if (shift >= 16) return invalid("bad NE resource table");

  ResourceTable out{shift, {}};
  for (;;) {
    OT_TRY(const std::uint16_t type, table.read<std::uint16_t>());
    if (type == 0) break;
    OT_TRY(const std::uint16_t count, table.read<std::uint16_t>());
    OT_CHECK(table.skip(4));
    for (std::size_t i = 0; i < count; ++i) {
      // The entry's own position is kept alongside its data span.
      const std::size_t entry = table.position();
      OT_TRY(const std::uint16_t offset, table.read<std::uint16_t>());
      OT_TRY(const std::uint16_t length, table.read<std::uint16_t>());
      OT_CHECK(table.skip(2));
      OT_TRY(const std::uint16_t id, table.read<std::uint16_t>());
      OT_CHECK(table.skip(4));
      out.resources.push_back(
          {type, id, entry, {std::size_t{offset} << shift, std::size_t{length} << shift}});
    }
  }
  return out;
}

// Gives nullopt instead of an error when the span is not wholly inside the file.
std::optional<Bytes> bytes_at(Bytes file, const FileSpan& span) {
  return ByteReader(file, span.offset).try_read_bytes(span.size);
}

// (type, identifier) -> the index of the resource that the key names: of the entries whose bytes
// lie inside the file, the last.
std::map<ResourceKey, std::size_t> resource_index(Bytes file, const ResourceTable& table) {
  // insert_or_assign lets a later duplicate key replace an earlier one. Only entries whose data
  // lies in the file take part, so a duplicate past the end leaves the earlier entry in place.
  std::map<ResourceKey, std::size_t> index;
  for (std::size_t i = 0; i < table.resources.size(); ++i) {
    const NeResource& r = table.resources[i];
    if (bytes_at(file, r.data)) index.insert_or_assign(ResourceKey{r.type, r.id}, i);
  }
  return index;
}

// The second of the zero-separated pieces of `bytes`, if there are two or more.
std::optional<Bytes> second_piece(Bytes bytes) {
  // The first piece must end in a zero byte, and the second runs to the next zero or the end. So
  // "A\0B" gives "B" and "AB" gives nullopt.
  ByteReader pieces(bytes);
  if (!pieces.try_read_until_zero()) return std::nullopt;
  return pieces.read_until_zero_or_end();
}

// Walks the name table, calling `visit(number, key)` in table order for each entry that names
// sound `number`; a later entry for the same number takes its place.
template <class Visit>
Result<void> walk_sound_names(Bytes file, const ResourceTable& table,
                              const std::map<ResourceKey, std::size_t>& index, Visit visit) {
  const auto names_it = index.find(ResourceKey{kNameTableType, kNameTableId});
  // A name table absent from the index means no sounds, not an error. A table of six bytes or
  // fewer is likewise treated as empty.
  if (names_it == index.end()) return {};
  // The dereference holds because the index keeps only resources whose bytes_at succeeded.
  const Bytes name_table = *bytes_at(file, table.resources[names_it->second].data);
  if (name_table.size() <= 6) return {};

  ByteReader names(name_table);
  for (;;) {
    // An entry: its size z, type, identifier and z - 6 bytes of names.
    OT_TRY(const std::uint16_t z, names.read<std::uint16_t>());
    if (z == 0) break;
    OT_TRY(const std::uint16_t type, names.read<std::uint16_t>());
    OT_TRY(const std::uint16_t id, names.read<std::uint16_t>());
    // z counts the six header bytes, so z = 20 leaves 14 bytes of names. A z below 6 or names past
    // the table's end give the name-table error.
    const auto pieces = z < 6 ? std::nullopt : names.try_read_bytes(z - std::size_t{6});
    if (!pieces) return invalid("bad NE name table");

    if (const auto piece = second_piece(*pieces)) {
      // Only the second piece can name a sound. Entries whose second piece is not a WAVESFX number
      // are passed over.
      if (const auto number = sound_number(to_text(*piece))) {
        OT_CHECK(visit(*number, ResourceKey{type, id}));
      }
    }

    // The walk stops once six or fewer bytes remain, so a table may end without a zero size word.
    if (names.remaining() <= 6) break;
  }
  return {};
}

// The sounds into `tables`, and which of them a file cut short left out.
Result<void> read_sounds(Bytes file, std::size_t e, ExecutableTables& tables) {
  OT_TRY(const ResourceTable table, read_resource_table(file, e));
  const auto index = resource_index(file, table);
  // Keys the table lists: those not in the index lie past the end of the file.
  std::set<ResourceKey> listed;
  for (const NeResource& r : table.resources) listed.insert(ResourceKey{r.type, r.id});
  const ResourceKey names{kNameTableType, kNameTableId};
  // This flag is set when the name table is listed but lies past the end of the file.
  // walk_sound_names then finds no names, so no sounds load.
  tables.sound_names_past_end = listed.contains(names) && !index.contains(names);

  std::map<std::uint32_t, SoundSamples>& sounds = tables.sounds;
  std::set<std::uint32_t> past_end;
  std::size_t budget = kSoundBudget;
  // A named sound whose resource is listed but lies past the end is remembered in past_end. A key
  // the table never lists is ignored.
  const auto sound = [&](std::uint32_t number, ResourceKey key) -> Result<void> {
    const auto resource = index.find(key);
    if (resource == index.end()) {
      if (listed.contains(key)) past_end.insert(number);
      return {};
    }
    const Bytes bytes = *bytes_at(file, table.resources[resource->second].data);
    // The budget is charged with the raw bytes of every sound parsed, including ones a repeated
    // number later replaces. A sound larger than what is left fails the whole read.
    if (bytes.size() > budget) return invalid("NE sound resources too large");
    budget -= bytes.size();
    OT_TRY(std::vector<float> samples, parse_wave(bytes));
    sounds.insert_or_assign(number, std::make_shared<const std::vector<float>>(std::move(samples)));
    return {};
  };
  OT_CHECK(walk_sound_names(file, table, index, sound));
  // A number is reported only if no other entry for it loaded. Since past_end is a set, the list
  // comes out in ascending order with each number once.
  for (const std::uint32_t number : past_end) {
    if (!sounds.contains(number)) tables.sounds_past_end.push_back(number);
  }
  return {};
}

}  // namespace

namespace {

// Where segment `segment` lies, as the segment table says: the count, table offset and alignment
// from the header at `e`, then the entry.
Result<FileSpan> segment_span(Bytes file, std::size_t e, std::size_t segment) {
  OT_TRY(const std::uint16_t count, ne_word(file, e, kNeSegmentCount));
  OT_TRY(const std::uint16_t table, ne_word(file, e, kNeSegmentTable));
  OT_TRY(const std::uint16_t shift, ne_word(file, e, kNeSegmentShift));
  // Segments are numbered from 1; there is no segment 0.
  if (segment == 0 || segment > count || shift >= 16) return invalid("missing NE segment");

  ByteReader entry(file, e);
  OT_CHECK(entry.skip(table));
  OT_CHECK(entry.skip(kNeSegmentEntrySize * (segment - 1)));
  OT_TRY(const std::uint16_t sector, entry.read<std::uint16_t>());
  OT_TRY(const std::uint16_t length, entry.read<std::uint16_t>());
  // A length word of 0 stands for a full 65,536-byte segment. The sector word is shifted by the
  // alignment, so sector 3 with shift 9 starts at 1,536.
  return FileSpan{std::size_t{sector} << shift,
                  length == 0 ? std::size_t{65536} : std::size_t{length}};
}

}  // namespace

// Fails, rather than shortening the segment, when any of its bytes lie past the end of the file.
Result<Bytes> load_ne_segment(Bytes file, std::size_t ne_offset, std::size_t segment) {
  OT_TRY(const FileSpan span, segment_span(file, ne_offset, segment));
  const auto bytes = bytes_at(file, span);
  if (!bytes) return invalid("truncated NE segment");
  return *bytes;
}

// The sound marker is looked for at its offset, then two bytes later. The returned shift (0 or 2)
// moves only the generator word and position offsets in read_executable. The ADS marker is checked
// at its unshifted offset only.
Result<std::size_t> check_build(Bytes d) {
  // The tables sit at fixed offsets known only for one release; its two markers identify it.
  std::size_t layout_shift = 0;
  // A segment too short for the marker at its unshifted offset is rejected before either
  // comparison.
  if (d.size() < kSoundMarkerOffset + kSoundMarker.size()) {
    return invalid(std::string(kUnsupportedBuild));
  }
  if (!has_text(d, kSoundMarkerOffset, kSoundMarker)) {
    if (!has_text(d, kSoundMarkerOffset + 2, kSoundMarker)) {
      return invalid(std::string(kUnsupportedBuild));
    }
    layout_shift = 2;
  }
  if (!has_text(d, kAdsMarkerOffset, kAdsMarker)) return invalid(std::string(kUnsupportedBuild));
  return layout_shift;
}

// Collects where the header tables start, every segment's span and each sound number's resource
// index, without a build check. header_starts begins with 0 and e. Each readable table offset word
// adds e plus its value; unreadable words are left out rather than failing.
Result<NeLayout> read_ne_layout(Bytes file) {
  NeLayout layout;
  OT_TRY(layout.ne_offset, ne_header(file));
  const std::size_t e = layout.ne_offset;

  layout.header_starts = {0, e};
  for (const std::size_t field : {kNeEntryTable, kNeSegmentTable, kNeResourceTable,
                                  kNeResidentNames, kNeModuleReferences, kNeImportedNames}) {
    if (const auto offset = ne_word(file, e, field)) layout.header_starts.push_back(e + *offset);
  }
  ByteReader non_resident(file, e);
  if (non_resident.skip(kNeNonResidentNames)) {
    // This offset is 32-bit and taken as it stands, with no e added.
    if (const auto offset = non_resident.try_read<std::uint32_t>()) {
      layout.header_starts.push_back(*offset);
    }
  }

  OT_TRY(const std::uint16_t count, ne_word(file, e, kNeSegmentCount));
  for (std::size_t n = 1; n <= count; ++n) {
    OT_TRY(const FileSpan span, segment_span(file, e, n));
    layout.segments.push_back(span);
  }

  OT_TRY(ResourceTable table, read_resource_table(file, e));
  const auto index = resource_index(file, table);
  // Unlike read_sounds, this keeps only each number's resource index and parses no WAVE data, so a
  // malformed sound cannot fail the layout.
  const auto sound = [&](std::uint32_t number, ResourceKey key) -> Result<void> {
    if (const auto resource = index.find(key); resource != index.end()) {
      layout.sounds.insert_or_assign(number, resource->second);
    }
    return {};
  };
  OT_CHECK(walk_sound_names(file, table, index, sound));
  layout.resource_shift = table.shift;
  layout.resources = std::move(table.resources);
  return layout;
}

// The build check on the data segment comes before every fixed-offset read. Its shift applies only
// to the generator words and positions; all other tables are read at unshifted offsets.
Result<ExecutableTables> read_executable(Bytes file) {
  OT_TRY(const std::size_t e, ne_header(file));
  OT_TRY(const Bytes d, load_ne_segment(file, e, kDataSegment));
  OT_TRY(const std::size_t layout_shift, check_build(d));

  ExecutableTables tables;
  const auto ads_name = [&](std::uint16_t number, ByteReader& fields) -> Result<void> {
    OT_TRY(const Bytes field, fields.read_bytes(kAdsNameField));
    // Numbers above 255 are walked but not stored, and a repeated number keeps the last name. A
    // name runs to its field's first zero byte or the field's full width.
    if (number <= 255) {
      tables.ads_names.insert_or_assign(number,
                                        to_text(ByteReader(field).read_until_zero_or_end()));
    }
    return {};
  };
  OT_CHECK(walk_records(d, kAdsNameOffset, ads_name));
  const auto catalog_entry = [&](std::uint16_t, ByteReader& fields) -> Result<void> {
    OT_TRY(const CatalogEntry entry, read_catalog_entry(fields));
    tables.catalog.push_back(entry);
    return {};
  };
  OT_CHECK(walk_records(d, kCatalogOffset, catalog_entry));

  ByteReader info(d, kWalkInfoOffset);
  for (WalkPathInfo& path : tables.walk_path_info) {
    OT_TRY(path.start_heading, info.read<std::uint8_t>());
    OT_TRY(path.end_heading, info.read<std::uint8_t>());
    OT_TRY(path.end_spot, info.read<std::uint8_t>());
  }
  OT_TRY(const Bytes arrival, ByteReader(d, kArrivalPoseOffset).read_bytes(kSpotTableSize));
  OT_TRY(const Bytes transit, ByteReader(d, kTransitPoseOffset).read_bytes(kSpotTableSize));
  std::copy(arrival.begin(), arrival.end(), tables.arrival_pose_paths.begin());
  std::copy(transit.begin(), transit.end(), tables.transit_pose_paths.begin());

  OT_TRY(const Bytes c, load_ne_segment(file, e, kCodeSegment));

  // The code loads each walk path's address as the immediate of a `mov ax, imm16`.
  ByteReader pointers(c, kWalkPointerOffset);
  // One pointer fewer than kWalkPathCount is read, and pointer k fills path k + 1, so path 0 keeps
  // its default. Each pointer is a code-segment offset whose byte must be kLoadImmediate; the
  // following word is the path's data-segment address.
  for (std::size_t k = 0; k + 1 < kWalkPathCount; ++k) {
    OT_TRY(const std::uint16_t p, pointers.read<std::uint16_t>());
    ByteReader load(c, p);
    if (load.try_read<std::uint8_t>() != kLoadImmediate) {
      return invalid("unexpected walk path table layout");
    }
    OT_TRY(const std::uint16_t address, load.read<std::uint16_t>());
    OT_TRY(tables.walk_paths[k + 1], read_walk_path(d, address));
  }

  for (int f = 1; f <= 6; ++f) {
    for (int t = 1; t <= 6; ++t) {
      // Rows are 12 bytes of six words, indexed by from and to, both 1 to 6. So (2, 3) reads
      // offset 24 + 6 past the table start, and row 0 and column 0 are never read. A zero word
      // means no route.
      ByteReader entry(d, kRouteTableOffset + 12 * static_cast<std::size_t>(f) +
                              2 * static_cast<std::size_t>(t));
      OT_TRY(const std::uint16_t o, entry.read<std::uint16_t>());
      if (o == 0) continue;
      OT_TRY(auto route, read_route(d, o));
      tables.walk_routes.insert_or_assign({f, t}, std::move(route));
    }
  }

  ByteReader words(d, kGeneratorWordOffset + layout_shift);
  for (std::uint16_t& word : tables.generator_words) {
    OT_TRY(word, words.read<std::uint16_t>());
  }

  // Any failure here, such as a WAVE resource without data, fails the whole read.
  OT_CHECK(read_sounds(file, e, tables));

  ByteReader positions(d, kGeneratorPositionOffset + layout_shift);
  for (std::uint16_t& word : tables.generator_positions) {
    OT_TRY(word, positions.read<std::uint16_t>());
  }

  // Each of the three sea sprite lists is read from its own offset and cannot fail the read.
  for (std::size_t i = 0; i < 3; ++i)
    tables.sea_sprites[i] = sea_sprite_list(d, kSeaSpriteOffsets[i]);
  return tables;
}

}  // namespace ot
