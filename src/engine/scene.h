// SPDX-License-Identifier: GPL-3.0-or-later
// A loaded scene: one ADS resource with the TTM scripts it lists, their threads and sections.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/archive.h"
#include "assets/data_error.h"
#include "assets/images.h"
#include "assets/ttm_language.h"
#include "engine/gfx.h"

namespace ot {

inline constexpr std::size_t kBitmapSlots = 6;

struct TtmScript {
  std::string name;
  std::vector<TtmPage> pages;
  std::vector<TtmTag> tags;  // one per tag command, in stream order
  std::array<std::shared_ptr<const SpriteSheet>, kBitmapSlots> slots;
  std::optional<SavedZone> saved_zone;
};

enum class TtmThreadState : std::uint8_t {
  Idle,
  PlayOnce,
  Repeat,
  UntilTime,  // until end_time
  Finished,   // for one pass, then idle
  Held,
};

struct TtmThread {
  std::size_t script = 0;
  std::uint16_t slot = 0;  // the RES entry's slot number
  std::uint16_t tag = 0;
  std::int32_t start_page = 0;

  std::int32_t current_page = 0;
  std::int32_t next_page = -1;  // override; -1 = none
  DrawState draw;
  std::uint16_t selected_slot = 0;
  std::int32_t delay = 0;
  std::uint32_t wake_time = 0;
  std::int32_t repeat_count = 0;
  std::int32_t end_time = 0;
  std::uint16_t start_count = 0;
  bool self_jump = false;
  TtmThreadState state = TtmThreadState::Idle;

  // Back to the state after loading; the script, slot, tag and start page stay.
  // 1992: the end time survives a reset too; only loading makes it 0.
  void reset();
};

enum class AdsSectionState : std::uint8_t {
  Idle,
  Running,
  Stopped,
  Restart,  // runs after its threads are reset at the next pass
  Start,    // runs with its threads as they are
};

struct AdsSection {
  std::uint16_t number = 0;
  std::size_t start = 0;
  std::vector<std::size_t> threads;
  AdsSectionState state = AdsSectionState::Idle;
  // The next pass enters at the section's start; later passes enter after its later_passes.
  bool first_pass = true;
  std::optional<std::size_t> resume;
  std::uint16_t counter = 0;
};

struct AdsScene {
  std::uint8_t ads_number = 0;
  std::string name;
  std::vector<std::uint8_t> program;
  std::vector<TtmScript> scripts;  // in RES order
  std::vector<TtmThread> threads;
  std::vector<std::size_t> order;  // drawing and running order of the threads
  std::vector<AdsSection> sections;

  std::uint32_t clock = 0;
};

// One TTM resource decoded into pages and tags.
[[nodiscard]] Result<TtmScript> decode_ttm(const ResourceArchive& archive, std::string_view name);

// The ADS resource `name` with every TTM it lists; threads in their reset state.
[[nodiscard]] Result<AdsScene> load_scene(const ResourceArchive& archive, std::uint8_t ads_number,
                                          std::string_view name);

}  // namespace ot
