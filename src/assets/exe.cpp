#include "assets/exe.h"

#include <algorithm>
#include <optional>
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

bool has_text(Bytes bytes, std::size_t offset, std::string_view text) {
  const auto part = ByteReader(bytes, offset).try_read_bytes(text.size());
  return part && std::equal(part->begin(), part->end(), text.begin(), [](std::uint8_t b, char c) {
           return b == static_cast<std::uint8_t>(c);
         });
}

// Walks a table of 17-byte records that ends at a record whose first word is 0. Each record
// must fit in the segment, and so must the word after it. `visit` gets a reader over the
// record's fields after that word.
template <class Visit>
Result<void> walk_records(Bytes d, std::size_t start, Visit visit) {
  for (ByteReader table(d, start);;) {
    const auto marker = table.peek<std::uint16_t>();
    if (!marker) return truncated();
    if (*marker == 0) return {};
    OT_TRY(const Bytes record, table.read_bytes(kRecordSize));
    ByteReader fields(record, 2);
    OT_CHECK(visit(*marker, fields));
  }
}

Result<CatalogEntry> read_catalog_entry(ByteReader& r) {
  CatalogEntry e;
  for (std::uint8_t CatalogEntry::*byte :
       {&CatalogEntry::weight, &CatalogEntry::start_spot, &CatalogEntry::start_heading,
        &CatalogEntry::end_spot, &CatalogEntry::end_heading, &CatalogEntry::cost,
        &CatalogEntry::window_start, &CatalogEntry::window_end, &CatalogEntry::story_day}) {
    OT_TRY(e.*byte, r.read<std::uint8_t>());
  }
  OT_TRY(e.flags, r.read<std::uint32_t>());
  OT_TRY(e.ads_number, r.read<std::uint8_t>());
  OT_TRY(e.section, r.read<std::uint8_t>());
  return e;
}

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

Result<std::vector<std::uint16_t>> read_route(Bytes d, std::size_t offset) {
  std::vector<std::uint16_t> words;
  for (ByteReader route(d, offset);;) {
    OT_TRY(const std::uint16_t w, route.read<std::uint16_t>());
    words.push_back(w);
    if (w == 0xFFF9) return words;
  }
}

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
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<std::vector<float>> parse_wave(Bytes wave) {
  if (!has_text(wave, 0, "RIFF") || !has_text(wave, 8, "WAVE")) return invalid("bad WAVE resource");
  ByteReader chunks(wave, 12);
  while (chunks.remaining() >= 8) {
    const bool is_data = has_text(wave, chunks.position(), "data");
    OT_CHECK(chunks.skip(4));
    OT_TRY(const std::uint32_t size, chunks.read<std::uint32_t>());
    if (is_data) {
      OT_TRY(const Bytes data, chunks.read_bytes(std::min<std::size_t>(size, chunks.remaining())));
      std::vector<float> samples;
      samples.reserve(data.size());
      for (const std::uint8_t b : data) {
        samples.push_back(static_cast<float>(static_cast<int>(b) - 128) / 128.0f);
      }
      return samples;
    }
    const std::uint64_t skip = std::uint64_t{size} + (size & 1u);
    if (skip > chunks.remaining()) break;
    OT_CHECK(chunks.skip(static_cast<std::size_t>(skip)));
  }
  return invalid("WAVE resource without data");
}

using ResourceKey = std::pair<std::uint16_t, std::uint16_t>;  // type, identifier

// The resource table as (type, identifier) -> bytes; entries whose bytes lie past the end of the
// file are left out.
Result<std::map<ResourceKey, Bytes>> read_resource_table(Bytes file, std::size_t e) {
  ByteReader header(file, e);
  OT_CHECK(header.skip(36));
  OT_TRY(const std::uint16_t table_offset, header.read<std::uint16_t>());
  ByteReader table(file, e);
  OT_CHECK(table.skip(table_offset));
  OT_TRY(const std::uint16_t shift, table.read<std::uint16_t>());
  if (shift >= 16) return invalid("bad NE resource table");

  std::map<ResourceKey, Bytes> resources;
  for (;;) {
    OT_TRY(const std::uint16_t type, table.read<std::uint16_t>());
    if (type == 0) break;
    OT_TRY(const std::uint16_t count, table.read<std::uint16_t>());
    OT_CHECK(table.skip(4));
    for (std::size_t i = 0; i < count; ++i) {
      OT_TRY(const std::uint16_t offset, table.read<std::uint16_t>());
      OT_TRY(const std::uint16_t length, table.read<std::uint16_t>());
      OT_CHECK(table.skip(2));
      OT_TRY(const std::uint16_t id, table.read<std::uint16_t>());
      OT_CHECK(table.skip(4));
      const auto bytes = ByteReader(file, std::size_t{offset} << shift)
                             .try_read_bytes(std::size_t{length} << shift);
      if (bytes) resources.insert_or_assign(ResourceKey{type, id}, *bytes);
    }
  }
  return resources;
}

// The second of the zero-separated pieces of `bytes`, if there are two or more.
std::optional<Bytes> second_piece(Bytes bytes) {
  ByteReader pieces(bytes);
  if (!pieces.try_read_until_zero()) return std::nullopt;
  return pieces.read_until_zero_or_end();
}

Result<std::map<std::uint32_t, SoundSamples>> read_sounds(Bytes file, std::size_t e) {
  OT_TRY(const auto resources, read_resource_table(file, e));

  std::map<std::uint32_t, SoundSamples> sounds;
  const auto names_it = resources.find(ResourceKey{kNameTableType, kNameTableId});
  if (names_it == resources.end() || names_it->second.size() <= 6) return sounds;

  std::size_t budget = kSoundBudget;
  ByteReader names(names_it->second);
  for (;;) {
    // An entry: its size z, type, identifier and z - 6 bytes of names.
    OT_TRY(const std::uint16_t z, names.read<std::uint16_t>());
    if (z == 0) break;
    OT_TRY(const std::uint16_t type, names.read<std::uint16_t>());
    OT_TRY(const std::uint16_t id, names.read<std::uint16_t>());
    const auto pieces = z < 6 ? std::nullopt : names.try_read_bytes(z - std::size_t{6});
    if (!pieces) return invalid("bad NE name table");

    if (const auto piece = second_piece(*pieces)) {
      const std::string name = to_text(*piece);
      const auto number = sound_number(name);
      const auto resource = resources.find(ResourceKey{type, id});
      if (number && resource != resources.end()) {
        if (resource->second.size() > budget) return invalid("NE sound resources too large");
        budget -= resource->second.size();
        OT_TRY(std::vector<float> samples, parse_wave(resource->second));
        sounds.insert_or_assign(*number,
                                std::make_shared<const std::vector<float>>(std::move(samples)));
      }
    }

    if (names.remaining() <= 6) break;
  }
  return sounds;
}

}  // namespace

Result<Bytes> load_ne_segment(Bytes file, std::size_t ne_offset, std::size_t segment) {
  ByteReader header(file, ne_offset);
  OT_CHECK(header.skip(28));
  OT_TRY(const std::uint16_t count, header.read<std::uint16_t>());
  OT_CHECK(header.skip(4));
  OT_TRY(const std::uint16_t table, header.read<std::uint16_t>());
  OT_CHECK(header.skip(14));
  OT_TRY(const std::uint16_t shift, header.read<std::uint16_t>());
  // Segments are numbered from 1; there is no segment 0.
  if (segment == 0 || segment > count || shift >= 16) return invalid("missing NE segment");

  ByteReader entry(file, ne_offset);
  OT_CHECK(entry.skip(table));
  OT_CHECK(entry.skip(8 * (segment - 1)));
  OT_TRY(const std::uint16_t sector, entry.read<std::uint16_t>());
  OT_TRY(const std::uint16_t length, entry.read<std::uint16_t>());
  const std::size_t size = length == 0 ? std::size_t{65536} : std::size_t{length};
  const auto bytes = ByteReader(file, std::size_t{sector} << shift).try_read_bytes(size);
  if (!bytes) return invalid("truncated NE segment");
  return *bytes;
}

Result<ExecutableTables> read_executable(Bytes file) {
  const auto e = ByteReader(file, 60).try_read<std::uint32_t>();
  if (!e || !has_text(file, 0, "MZ")) return invalid("TOBELUND is not an executable");
  if (!has_text(file, *e, "NE")) return invalid("TOBELUND is not a Win16 NE executable");

  OT_TRY(const Bytes d, load_ne_segment(file, *e, kDataSegment));

  // The tables sit at fixed offsets known only for one release; its two markers identify it.
  std::size_t layout_shift = 0;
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

  ExecutableTables tables;
  const auto ads_name = [&](std::uint16_t number, ByteReader& fields) -> Result<void> {
    OT_TRY(const Bytes field, fields.read_bytes(kAdsNameField));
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

  OT_TRY(const Bytes c, load_ne_segment(file, *e, kCodeSegment));

  // The code loads each walk path's address as the immediate of a `mov ax, imm16`.
  ByteReader pointers(c, kWalkPointerOffset);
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

  OT_TRY(tables.sounds, read_sounds(file, *e));

  ByteReader positions(d, kGeneratorPositionOffset + layout_shift);
  for (std::uint16_t& word : tables.generator_positions) {
    OT_TRY(word, positions.read<std::uint16_t>());
  }

  for (std::size_t i = 0; i < 3; ++i)
    tables.sea_sprites[i] = sea_sprite_list(d, kSeaSpriteOffsets[i]);
  return tables;
}

}  // namespace ot
