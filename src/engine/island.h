// SPDX-License-Identifier: GPL-3.0-or-later
// The island backdrop: the ocean, the island at its place on the sea, the raft, ripples, clouds,
// drifting sea sprites and glints, and the holiday decoration.
//
// A build at the start of every plan paints the still picture into the background layer; a tick
// draws the moving parts into the frame layer after it was reset from the background. Missing
// sheet frames are skipped silently everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "assets/archive.h"
#include "assets/images.h"
#include "engine/gfx.h"
#include "engine/rng.h"
#include "engine/story.h"
#include "engine/ttm.h"

namespace ot {

// The bits of the island layout code (an entry's kFlagLayout… flags set them): the first two
// fix the island's place, the others narrow the random one.
inline constexpr std::int32_t kLayoutFixedLeft = 1;
inline constexpr std::int32_t kLayoutFixedRight = 2;
inline constexpr std::int32_t kLayout4 = 4;
inline constexpr std::int32_t kLayout8 = 8;
inline constexpr std::int32_t kLayout16 = 16;
inline constexpr std::int32_t kLayout32 = 32;

// A piece of the island drawn over what lies behind it, at an offset from the island's origin;
// a drawing that overlaps its box (the ends exclusive) has the piece drawn again over it.
struct IslandPiece {
  std::int32_t frame;  // in BACKGRND.BMP
  std::int32_t x;
  std::int32_t y;
  std::int32_t box_end_x;
  std::int32_t box_end_y;
};

// The three pieces that stand up from the island, drawn last: the character passes behind 13,
// and the sea's glints never show through 13 and 12.
inline constexpr IslandPiece kPiece14{14, 397, 279, 501, 317};
inline constexpr IslandPiece kPiece13{13, 443, 148, 465, 293};
inline constexpr IslandPiece kPiece12{12, 366, 122, 514, 191};

inline constexpr std::uint8_t kIslandDay = 0;
inline constexpr std::uint8_t kIslandNight = 1;
inline constexpr std::uint8_t kNoIsland = 2;

inline constexpr std::size_t kSeaSlotCount = 30;
inline constexpr std::int32_t kRippleInterval = 4;  // 16 ms units between ripple phases
inline constexpr std::int32_t kSeaInterval = 10;    // 16 ms units between sea motion steps

enum SeaBudget : std::size_t {
  kGlintBudget = 0,
  kSpriteBudget1 = 1,
  kSpriteBudget2,
  kSpriteBudget3
};

struct SeaSlot {
  std::int64_t frame_position = 0;  // index into the type's frame list
  std::int64_t type = 0;            // 0 glint, 1 to 3 sprite
  std::int32_t x = 0;               // x = y = 0: the slot is empty
  std::int32_t y = 0;
  std::int32_t period = 0;
  std::int32_t countdown = 0;

  // 1992: a thing placed at (0, 0) counts as no thing.
  bool empty() const { return x == 0 && y == 0; }
  bool operator==(const SeaSlot&) const = default;
};

struct IslandState {
  std::int32_t layout_code = -1;  // -1 none, else kLayout… bits
  std::int32_t tide = -1;         // 0 or 1; -1 chooses at random
  std::int32_t dx = 0;            // island offset: frame 0 stands at (dx + 289, dy + 279)
  std::int32_t dy = 0;
  std::array<std::int32_t, 3> phase{};  // ripple frame offsets c0, c1, c2
  std::int32_t ripple_countdown = 0;
  std::int32_t sea_countdown = 0;
  std::int32_t wind = -1;
  std::int32_t raft_stage = 0;
  bool raft_hidden = false;
  bool sea_life_off = false;
  bool holiday_shown = true;
  std::uint8_t island_mode = kIslandDay;
  std::int32_t holiday_index = 0;
  std::vector<SeaSlot> sea_slots;
  std::array<std::int32_t, 4> budgets{};

  // What every plan starts from before its flags are applied.
  void reset_for_plan();
  bool operator==(const IslandState&) const = default;
};

// The pictures and lists the backdrop draws from; the sheets may have any number of frames.
struct IslandImages {
  const ResourceArchive& archive;                               // the ocean and night screens
  const SpriteSheet& background;                                // BACKGRND.BMP
  const SpriteSheet& raft;                                      // MRAFT.BMP
  const SpriteSheet& holiday;                                   // HOLIDAY.BMP
  const std::array<std::vector<std::uint8_t>, 3>& sea_sprites;  // frame lists of types 1, 2, 3
};

// 0 to 4 from the month and day.
std::int32_t holiday_index(int month, int day);

// Repaints `background` and resets the moving parts, with the parts `scenery` leaves on; a missing
// ocean screen is reported through `warn` and leaves the layer as it was.
void build_backdrop(IslandState& island, Layer& background, const IslandImages& images,
                    RandomGenerator& rng, std::int32_t calendar_day_count, std::int32_t phase,
                    const Scenery& scenery, const WarningSink& warn);

// The moving parts of one tick, drawn into `frame`.
void tick_backdrop(IslandState& island, Layer& frame, const IslandImages& images,
                   RandomGenerator& rng);

// Repaints the island pieces that overlap [x, x + w) x [y, y + h), only inside that rectangle.
void overdraw(const IslandState& island, const SpriteSheet& background_sheet, Layer& layer,
              std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// The decoration of the day, at the very end of a tick.
void draw_holiday(const IslandState& island, Layer& frame, const SpriteSheet& holiday_sheet);

// Where scene scripts draw from: (dx + 1, dy), or (0, 0) without an island.
DrawOrigin island_origin(const IslandState& island);

// One 16 ms unit: the ripple and sea countdowns go down, not below 0.
void lower_island_countdowns(IslandState& island);

}  // namespace ot
