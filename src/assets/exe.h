// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver executable: an NE file whose data and code segments hold the scene catalog,
// walk data and generator state, and whose resources hold the sound effects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/bytes.h"
#include "assets/data_error.h"

namespace ot {

// The bits of a catalog entry's flags.
inline constexpr std::uint32_t kFlagOpener = 0x1;
inline constexpr std::uint32_t kFlagFiller = 0x2;
inline constexpr std::uint32_t kFlagFinal = 0x4;
inline constexpr std::uint32_t kFlagRepeat = 0x8;
inline constexpr std::uint32_t kFlagNoHoliday = 0x10;
inline constexpr std::uint32_t kFlagSpecial = 0x80;
inline constexpr std::uint32_t kFlagLowTide = 0x200;
inline constexpr std::uint32_t kFlagShifted = 0x400;
inline constexpr std::uint32_t kFlagNight = 0x800;
inline constexpr std::uint32_t kFlagNoSeaLife = 0x1000;
inline constexpr std::uint32_t kFlagNoIsland = 0x2000;
inline constexpr std::uint32_t kFlagNoRaft = 0x4000;
inline constexpr std::uint32_t kFlagLayout4 = 0x10000;
inline constexpr std::uint32_t kFlagLayout8 = 0x20000;
inline constexpr std::uint32_t kFlagLayout16 = 0x40000;
inline constexpr std::uint32_t kFlagLayout32 = 0x80000;
inline constexpr std::uint32_t kFlagLayoutFixedRight = 0x100000;  // island layout code 2
inline constexpr std::uint32_t kFlagLayoutLeft = 0x200000;        // island layout code 1
inline constexpr std::uint32_t kFlagsAnyLayout = 0x3F0000;
// The ADS number of the idle entry: no scene, the character only walks about.
inline constexpr std::uint8_t kIdleEntry = 0xFF;
inline constexpr std::size_t kWalkPathCount = 35;
inline constexpr std::size_t kSpotTableSize = 7;
inline constexpr std::size_t kGeneratorWordCount = 56;

struct CatalogEntry {
  std::uint8_t weight = 0;
  std::uint8_t start_spot = 0;
  std::uint8_t start_heading = 0;
  std::uint8_t end_spot = 0;
  std::uint8_t end_heading = 0;
  std::uint8_t cost = 0;
  std::uint8_t window_start = 0;
  std::uint8_t window_end = 0;
  std::uint8_t story_day = 0;
  std::uint32_t flags = 0;
  std::uint8_t ads_number = 0;
  std::uint8_t section = 0;

  bool operator==(const CatalogEntry&) const = default;
};

// The fields of a catalog record after its marker word, in file order, under the names the tools
// give them: one table for the reader, the tables' JSON and the patcher.
struct CatalogField {
  std::string_view name;
  std::uint8_t CatalogEntry::*byte = nullptr;   // a one-byte field, or else
  std::uint32_t CatalogEntry::*word = nullptr;  // the four-byte flags

  std::size_t size() const { return byte != nullptr ? 1 : 4; }
  std::uint32_t max() const { return byte != nullptr ? 0xFF : 0xFFFFFFFF; }
  std::uint32_t get(const CatalogEntry& e) const { return byte != nullptr ? e.*byte : e.*word; }
  // `v` must not exceed max().
  void set(CatalogEntry& e, std::uint32_t v) const {
    if (byte != nullptr) {
      e.*byte = static_cast<std::uint8_t>(v);
    } else {
      e.*word = v;
    }
  }
};

inline constexpr CatalogField kCatalogFields[] = {
    {"weight", &CatalogEntry::weight},
    {"start_spot", &CatalogEntry::start_spot},
    {"start_heading", &CatalogEntry::start_heading},
    {"end_spot", &CatalogEntry::end_spot},
    {"end_heading", &CatalogEntry::end_heading},
    {"cost", &CatalogEntry::cost},
    {"window_start", &CatalogEntry::window_start},
    {"window_end", &CatalogEntry::window_end},
    {"story_day", &CatalogEntry::story_day},
    {"flags", nullptr, &CatalogEntry::flags},
    {"ads_number", &CatalogEntry::ads_number},
    {"section", &CatalogEntry::section},
};

struct WalkStep {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t frame = 0;  // step word AND 0x7FFF
  bool mirrored = false;    // bit 15 of the step word

  bool operator==(const WalkStep&) const = default;
};

using WalkPath = std::vector<WalkStep>;

struct WalkPathInfo {
  std::uint8_t start_heading = 0;
  std::uint8_t end_heading = 0;
  std::uint8_t end_spot = 0;

  bool operator==(const WalkPathInfo&) const = default;
};

// Samples (byte - 128) / 128, one channel; shared with the audio thread.
using SoundSamples = std::shared_ptr<const std::vector<float>>;

struct ExecutableTables {
  std::vector<CatalogEntry> catalog;                // file order
  std::map<int, std::string> ads_names;             // ADS number 0..255 -> resource name
  std::array<WalkPath, kWalkPathCount> walk_paths;  // [0] is always empty
  std::array<WalkPathInfo, kWalkPathCount> walk_path_info;
  std::array<std::uint8_t, kSpotTableSize> arrival_pose_paths{};
  std::array<std::uint8_t, kSpotTableSize> transit_pose_paths{};
  std::map<std::pair<int, int>, std::vector<std::uint16_t>> walk_routes;  // (from, to) -> words
  std::array<std::vector<std::uint8_t>, 3> sea_sprites;  // frame lists of sprite types 1, 2, 3
  std::array<std::uint16_t, kGeneratorWordCount> generator_words{};
  std::array<std::uint16_t, 2> generator_positions{};  // raw words
  std::map<std::uint32_t, SoundSamples> sounds;
  // What a file cut short lacks: named sounds whose bytes lie past its end (ascending), and
  // whether the table of the sounds' names itself does. Such sounds are left out, not an error.
  std::vector<std::uint32_t> sounds_past_end;
  bool sound_names_past_end = false;
};

[[nodiscard]] Result<ExecutableTables> read_executable(Bytes file);

// The build check on the data segment: the layout shift (0 or 2) of the one release whose table
// offsets are known.
[[nodiscard]] Result<std::size_t> check_build(Bytes data_segment);

// Where the parts of an NE file lie, for tools that rewrite one in place. Spans may run past the
// file's end.
struct FileSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct NeResource {
  std::uint16_t type = 0;
  std::uint16_t id = 0;
  std::size_t entry = 0;  // file offset of its resource table entry
  FileSpan data;
};

struct NeLayout {
  std::size_t ne_offset = 0;
  // The MZ and NE headers and the tables the NE header points at.
  std::vector<std::size_t> header_starts;
  std::vector<FileSpan> segments;  // segment n at [n - 1]
  unsigned resource_shift = 0;
  std::vector<NeResource> resources;  // table order
  // Sound number -> index in `resources` of the resource read_executable takes it from.
  std::map<std::uint32_t, std::size_t> sounds;
};

// The layout of a file; one that read_executable refuses may give an error.
[[nodiscard]] Result<NeLayout> read_ne_layout(Bytes file);

// The bytes of NE segment `segment` (numbered from 1) of the file whose NE header is at
// `ne_offset`.
[[nodiscard]] Result<Bytes> load_ne_segment(Bytes file, std::size_t ne_offset, std::size_t segment);

}  // namespace ot
