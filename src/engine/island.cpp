// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/island.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace ot {

namespace {

using i64 = std::int64_t;

// Returns null for a negative index or one past the end, so every draw through draw_frame silently
// skips a missing frame. For example, a raft_stage of 0 gives index -1 and no raft.
const Sprite* frame_of(const SpriteSheet& sheet, i64 index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= sheet.frames.size()) return nullptr;
  return &sheet.frames[static_cast<std::size_t>(index)];
}

// Positions arrive as 64-bit sums of island offsets and table values. They are saturated to 32
// bits only here, just before blit. By default there are no flags and the whole screen is the
// clip.
void draw_frame(Layer& layer, const SpriteSheet& sheet, i64 index, i64 x, i64 y,
                std::uint32_t flags = 0, const ClipRect& clip = {}) {
  if (const Sprite* sprite = frame_of(sheet, index))
    blit(layer, *sprite, saturate(x), saturate(y), flags, clip);
}

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A point drawn in (x0, y0, W, H), x first.
Point place(RandomGenerator& rng, i64 x0, i64 y0, i64 w, i64 h) {
  const i64 x = x0 + rng.below(static_cast<std::uint32_t>(w));
  const i64 y = y0 + rng.below(static_cast<std::uint32_t>(h));
  return {saturate(x), saturate(y)};
}

// A thing of size (w, h) placed wholly inside (x0, y0, W, H); (0, 0) without a draw when it
// does not fit.
Point place_sized(RandomGenerator& rng, i64 x0, i64 y0, i64 big_w, i64 big_h, i64 w, i64 h) {
  if (big_w - w < 0 || big_h - h < 0) return {};
  return place(rng, x0, y0, big_w - w, big_h - h);
}

// first_frame plus the island phase counter chosen by `phase` gives the sprite frame. box_w and
// box_h are the surf box that inside_surf tests against.
struct Ripple {
  std::int32_t first_frame;
  std::int32_t x;
  std::int32_t y;
  std::int32_t box_w;
  std::int32_t box_h;
  std::size_t phase;
};

// High tide has four rows, but inside_surf only ever looks at the first three.
constexpr Ripple kHighTideRipples[] = {
    {30, 234, 323, 120, 48, 0},
    {33, 368, 356, 171, 28, 1},
    {36, 559, 323, 81, 48, 2},
    {39, 130, 340, 97, 29, 0},
};
constexpr Ripple kLowTideRipples[] = {
    {3, 271, 306, 72, 29, 0},
    {6, 365, 319, 156, 25, 1},
    {9, 519, 303, 65, 32, 2},
};

// Only tide 1 selects high tide. Any other value, including the unset -1, gets the low-tide rows.
std::span<const Ripple> ripples_of(const IslandState& island) {
  if (island.tide == 1) return kHighTideRipples;
  return kLowTideRipples;
}

// Each ripple's frame is its first_frame plus one of the three phase counters. For example, the
// high-tide row at (368, 356) with phase[1] == 2 draws frame 35, shifted by the island offset.
void draw_ripples(const IslandState& island, Layer& layer, const SpriteSheet& sheet) {
  for (const Ripple& r : ripples_of(island)) {
    draw_frame(layer, sheet, i64{r.first_frame} + island.phase[r.phase], i64{island.dx} + r.x,
               i64{island.dy} + r.y);
  }
}

// Raft stages 1 to 5 map to sheet frames 0 to 4. Its position depends on the tide.
void draw_raft(const IslandState& island, Layer& layer, const SpriteSheet& raft) {
  const bool high = island.tide == 1;
  draw_frame(layer, raft, i64{island.raft_stage} - 1, i64{island.dx} + (high ? 530 : 513),
             i64{island.dy} + (high ? 281 : 266));
}

// Moves exactly one of the three counters on, wrapping 2 to 0. From {0, 2, 2}, as set by
// draw_island, successive calls give {0, 0, 2}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}. The
// counters therefore catch up with each other in a staggered wave.
void advance_phases(std::array<std::int32_t, 3>& c) {
  std::int32_t& moved = c[0] == c[2] ? c[0] : (c[1] == c[0] ? c[2] : c[1]);
  moved = moved + 1 >= 3 ? 0 : moved + 1;
}

// --- placing the island ---

void place_island(IslandState& island, RandomGenerator& rng) {
  // The unset value -1 left by reset_for_plan is treated as code 0, which allows placement over
  // the tide's whole area.
  if (island.layout_code == -1) island.layout_code = 0;
  const std::int32_t code = island.layout_code;
  // Both fixed layouts return before any random draw, and the right one is tested first. Codes
  // carrying both bits therefore get the right layout.
  if ((code & kLayoutFixedRight) != 0) {
    island.dx = 0;
    island.dy = 20;
    return;
  }
  if ((code & kLayoutFixedLeft) != 0) {
    island.dx = -272;
    island.dy = 30;
    return;
  }
  // The search area (x0, y0, w, h) depends on the tide. At high tide it is 111 x 59 from x 168; at
  // low tide it is 226 x 129 from x 67.
  const bool high = island.tide == 1;
  i64 h = high ? 59 : 129;
  i64 w = high ? 111 : 226;
  i64 x0 = high ? 168 : 67;
  constexpr std::int32_t kLow = kLayout16 | kLayout32;
  const bool low_only = code != 0 && (code & ~kLow) == 0;  // 16, 32 or 48
  // For codes using only the kLow bits, the area starts half its height lower. At low tide that
  // gives y0 = 255 + 64 = 319.
  const i64 y0 = low_only ? 255 + h / 2 : 255;
  if (code != 0) {
    const auto has = [code](std::int32_t bits) { return (code & bits) == bits; };
    const bool right_only = (code & ~(kLayout8 | kLayout32)) == 0;  // 8, 32 or 40
    if (has(kLayout4 | kLayout16)) {
      if ((code & (kLayout8 | kLayout32)) == 0) w /= 2;
    } else {
      if (!has(kLayout8 | kLayout32)) h /= 2;
      if (right_only) x0 += w / 2;
      if (!has(kLayout4 | kLayout8) && !has(kLow)) w /= 2;
    }
  }
  // The point drawn is where background frame 0 goes. Subtracting its base position (289, 279)
  // turns it into the island offset that every other island drawing adds back.
  const Point p = place(rng, x0, y0, w, h);
  island.dx = saturate(i64{p.x} - 289);
  island.dy = saturate(i64{p.y} - 279);
}

// The raft is drawn first so the island frames cover it. Ripples come next, and the three front
// pieces come last so they lie over the ripples. This also resets the ripple phases and countdown,
// which happens only when an island is drawn.
void draw_island(IslandState& island, Layer& background, const IslandImages& images) {
  const i64 dx = island.dx, dy = island.dy;
  if (!island.raft_hidden) draw_raft(island, background, images.raft);
  draw_frame(background, images.background, 0, dx + 289, dy + 279);
  if (island.tide == 1) {
    draw_frame(background, images.background, 1, dx + 250, dy + 303);
    draw_frame(background, images.background, 2, dx + 151, dy + 328);
  }
  island.phase = {0, 2, 2};
  island.ripple_countdown = kRippleInterval;
  draw_ripples(island, background, images.background);
  for (const IslandPiece& piece : {kPiece14, kPiece13, kPiece12}) {
    draw_frame(background, images.background, piece.frame, dx + piece.x, dy + piece.y);
  }
}

// --- clouds ---

enum CloudSize : std::size_t { kSmall = 0, kMedium = 1, kLarge = 2 };

// An empty size means the slot got no cloud. period is 6 to 10 and counts the build-time steps
// between one-pixel moves.
struct Cloud {
  std::optional<CloudSize> size;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t period = 0;
  std::int32_t countdown = 0;
};

// The three cloud sizes are the consecutive frames 15, 16 and 17, indexed by CloudSize.
constexpr std::int32_t kSmallCloudFrame = 15;

struct Extent {
  i64 w = 0;
  i64 h = 0;
};

// A missing frame gives a 0 x 0 extent, so place_sized always finds room for it.
Extent cloud_extent(const SpriteSheet& sheet, CloudSize size) {
  const Sprite* sprite = frame_of(sheet, kSmallCloudFrame + static_cast<i64>(size));
  return sprite != nullptr ? Extent{sprite->width, sprite->height} : Extent{};
}

// The first draw decides whether any cloud is wanted, and the second picks the wanted size. Draws
// at or above chance_limit(30) in the second step give nothing.
std::optional<CloudSize> seen_cloud_size(RandomGenerator& rng,
                                         std::array<std::int32_t, 3>& budget) {
  if (rng.next16() >= chance_limit(30)) return std::nullopt;
  const std::uint16_t m = rng.next16();
  CloudSize want = kSmall;
  if (m < chance_limit(5)) {
    want = kLarge;
  } else if (m < chance_limit(15)) {
    want = kMedium;
  } else if (m >= chance_limit(30)) {
    return std::nullopt;
  }
  // Counts down from the wanted size to small and takes the first size with budget left. For
  // example, a wanted large cloud with the large budget used up becomes medium if one remains.
  for (std::size_t s = want + 1; s-- > 0;) {
    if (budget[s] > 0) {
      --budget[s];
      return static_cast<CloudSize>(s);
    }
  }
  return std::nullopt;
}

void place_clouds(const IslandState& island, Layer& background, const SpriteSheet& sheet,
                  RandomGenerator& rng, std::size_t count, std::int32_t& wind) {
  // The wind is drawn even when count is 0, so the random sequence always advances here.
  wind = rng.next16() < chance_limit(50) ? -1 : 1;
  std::array<std::int32_t, 3> budget{8, 4, 2};
  std::vector<Cloud> clouds(count);

  for (Cloud& cloud : clouds) {
    cloud.size = seen_cloud_size(rng, budget);
    if (!cloud.size) continue;
    const Extent e = cloud_extent(sheet, *cloud.size);
    // A visible cloud lies wholly within x 0 to 640 and y 1 to 140.
    const Point p = place_sized(rng, 0, 1, 640, 139, e.w, e.h);
    cloud.x = p.x;
    cloud.y = p.y;
    // The period is 6 to 10, and the starting countdown is 0 to period - 1.
    cloud.period = rng.next16() % 5 + 6;
    cloud.countdown = rng.next16() % cloud.period;
  }
  // 1992: the places left empty get clouds beyond the screen's edge; they are never seen, but
  // their draws count.
  for (Cloud& cloud : clouds) {
    if (cloud.size) continue;
    const std::uint16_t l = rng.next16();
    CloudSize size = kSmall;
    if (l < chance_limit(20)) {
      size = kLarge;
    } else if (l < chance_limit(50)) {
      size = kMedium;
    } else if (l >= chance_limit(100)) {
      continue;
    }
    if (budget[size] <= 0) continue;
    --budget[size];
    cloud.size = size;
    const Extent e = cloud_extent(sheet, size);
    // With wind -1 the x range starts at 640, so the cloud is wholly right of the screen.
    // Otherwise x lies in -1000 to -w, wholly left of it. Both passes share the same budget.
    const Point p = place_sized(rng, wind == -1 ? 640 : -1000, 1, 1000, 139, e.w, e.h);
    cloud.x = p.x;
    cloud.y = p.y;
    cloud.period = rng.next16() % 5 + 6;
    // A zero countdown makes each of these clouds move one pixel in the drift loop below.
    cloud.countdown = 0;
  }

  // 1992: the clouds drift one step here, at the build, and then stand still until the next.
  for (Cloud& cloud : clouds) {
    if (!cloud.size) continue;
    if (cloud.countdown == 0) {
      cloud.x = saturate(i64{cloud.x} + wind);
      cloud.countdown = cloud.period;
    } else {
      --cloud.countdown;
    }
  }

  // Each cloud passes behind the island: drawn on a scratch copy, the island pieces over it, then
  // its rectangle copied back.
  std::optional<Layer> scratch;
  for (const Cloud& cloud : clouds) {
    if (!cloud.size) continue;
    const Sprite* sprite = frame_of(sheet, kSmallCloudFrame + static_cast<i64>(*cloud.size));
    if (sprite == nullptr) continue;
    // Skips clouds wholly off the screen horizontally. For example, x = -50 with width 40 ends at
    // -10, which is below 1.
    if (cloud.x > 639 || i64{cloud.x} + sprite->width < 1) continue;
    // The scratch layer is made, and the background copied, only when the first visible cloud
    // appears. Later clouds are drawn over earlier ones on the same scratch.
    if (!scratch) {
      scratch.emplace();
      scratch->copy_from(background);
    }
    // The cloud is mirrored when the wind blows to the right. overdraw then repaints the island
    // pieces inside the cloud's rectangle, and only that rectangle is copied back.
    blit(*scratch, *sprite, cloud.x, cloud.y, wind == 1 ? kBlitMirrored : 0, ClipRect{});
    overdraw(island, sheet, *scratch, cloud.x, cloud.y, sprite->width, sprite->height);
    copy_zone(*scratch, background, cloud.x, cloud.y, sprite->width, sprite->height);
  }
}

// --- the sea ---

constexpr std::uint16_t kSeaChance = chance_limit(35);

bool glint_excluded(const IslandState& island, Point p) {
  // Works in island-relative coordinates, so the piece tables can be used unshifted.
  const i64 x = i64{p.x} - island.dx, y = i64{p.y} - island.dy;
  // 1992: the test reaches one pixel further left and up than the pieces' boxes.
  const auto behind = [&](const IslandPiece& piece) {
    return x >= piece.x - 1 && x < piece.box_end_x && y >= piece.y - 1 && y < piece.box_end_y;
  };
  return behind(kPiece13) || behind(kPiece12);
}

void fill_slot(IslandState& island, SeaSlot& slot, RandomGenerator& rng) {
  // The first draw gates whether anything is spawned at all. A second draw below kSeaChance makes
  // a glint.
  if (rng.next16() >= kSeaChance) return;
  const std::uint16_t r = rng.next16();
  if (r < kSeaChance) {
    if (island.budgets[kGlintBudget] <= 0) return;
    const std::uint16_t v = rng.next16();
    // The lifetime draw v comes before the position. An excluded position abandons the glint after
    // its draws are spent, without taking any budget.
    const Point p = place(rng, 0, 214, 640, 35);
    if (glint_excluded(island, p)) return;
    --island.budgets[kGlintBudget];
    // A glint lives for v % 30 + 10 ticks, so 10 to 39 motion ticks.
    slot = SeaSlot{0, 0, p.x, p.y, v % 30 + 10, v % 30 + 10};
    return;
  }
  std::int64_t type = 0;
  if (r < chance_limit(40)) {
    type = 1;
  } else if (r < chance_limit(45)) {
    type = 2;
  } else if (r < chance_limit(50)) {
    type = 3;
  } else {
    return;
  }
  // The budget index is the type itself. Build sets budgets {30, 4, 2, 1}, which gives types 1, 2
  // and 3 room for 4, 2 and 1 live sprites.
  std::int32_t& budget = island.budgets[static_cast<std::size_t>(type)];
  if (budget < 1) return;
  const std::uint16_t p = rng.next16();
  // A period of 0 moves the sprite's frame on at every motion tick.
  const std::int32_t period = p < chance_limit(30) ? 1 : (p < chance_limit(80) ? 2 : 0);
  static constexpr struct {
    i64 x0, y0, w, h;
  } kAreas[] = {{-10, 249, 650, 40}, {-40, 289, 680, 93}, {-70, 382, 710, 142}};
  const auto& area = kAreas[type - 1];
  const Point at = place(rng, area.x0, area.y0, area.w, area.h);
  --budget;
  slot = SeaSlot{0, type, at.x, at.y, period, period};
}

// Wholly inside one of the tide's ripple boxes: hidden in the surf.
// 1992: only the first three boxes count, and the right and bottom edges must lie strictly inside.
bool inside_surf(const IslandState& island, i64 x, i64 y, i64 w, i64 h) {
  // Box corners are shifted by the island offset. For example, with dx = dy = 0 at low tide, a 20
  // x 10 sprite at (280, 310) ends at 300 < 343 and 320 < 335, so it is hidden in the first box.
  const std::span<const Ripple> rows = ripples_of(island);
  for (std::size_t i = 0; i < 3 && i < rows.size(); ++i) {
    const i64 bx = i64{island.dx} + rows[i].x, by = i64{island.dy} + rows[i].y;
    if (x >= bx && y >= by && x + w < bx + rows[i].box_w && y + h < by + rows[i].box_h) return true;
  }
  return false;
}

void step_glint(IslandState& island, SeaSlot& slot, Layer& frame, bool motion) {
  // The glint is plotted on every tick, but its lifetime runs down only on motion ticks. On its
  // last tick it is drawn, then its budget is returned and the slot emptied.
  plot(frame, slot.x, slot.y, 15, ClipRect{});
  if (!motion) return;
  if (slot.countdown > 0) {
    --slot.countdown;
  } else {
    ++island.budgets[kGlintBudget];
    slot = SeaSlot{};
  }
}

void step_sprite(IslandState& island, SeaSlot& slot, Layer& frame, const IslandImages& images,
                 bool motion) {
  // Movement and frame advance happen only on motion ticks. The sprite drifts one wind step, and
  // its frame moves on when the countdown has reached 0.
  if (motion) {
    slot.x = saturate(i64{slot.x} + island.wind);
    if (slot.countdown == 0) {
      ++slot.frame_position;
      slot.countdown = slot.period;
    } else {
      --slot.countdown;
    }
  }
  const std::size_t type = static_cast<std::size_t>(slot.type);
  const std::vector<std::uint8_t>& frames = images.sea_sprites[type - 1];
  // The frame position is checked after advancing. Past the type's frame list the slot ends at
  // once, with no draw, and its budget is returned.
  if (slot.frame_position >= static_cast<std::int64_t>(frames.size())) {
    ++island.budgets[type];
    slot = SeaSlot{};
    return;
  }
  const Sprite* sprite =
      frame_of(images.background, frames[static_cast<std::size_t>(slot.frame_position)]);
  if (sprite == nullptr) return;
  // A sprite hidden in the surf stays alive and keeps moving; it is simply not drawn this tick.
  if (inside_surf(island, slot.x, slot.y, sprite->width, sprite->height)) return;
  blit(frame, *sprite, slot.x, slot.y, 0, ClipRect{});
  overdraw(island, images.background, frame, slot.x, slot.y, sprite->width, sprite->height);
}

void step_sea(IslandState& island, Layer& frame, const IslandImages& images, RandomGenerator& rng) {
  // Motion happens only once lower_island_countdowns has brought sea_countdown to 0. The countdown
  // is restarted after every slot has run.
  const bool motion = island.sea_countdown == 0;
  for (SeaSlot& slot : island.sea_slots) {
    // Empty slots try to fill on every tick, and a slot just filled is stepped in the same tick.
    if (slot.empty()) {
      fill_slot(island, slot, rng);
      if (slot.empty()) continue;
    }
    if (slot.type == 0) {
      step_glint(island, slot, frame, motion);
    } else {
      step_sprite(island, slot, frame, images, motion);
    }
  }
  if (motion) island.sea_countdown = kSeaInterval;
}

// --- the island pieces in front ---

struct Piece {
  IslandPiece at;
  std::optional<std::size_t> phase;  // its frame moves on with the ripple phase
  bool in_surf_band;                 // only considered when the rectangle reaches into the sea band
};

// Each row holds a frame, x, y and the exclusive box end. The surf rows mirror the ripple tables,
// with box end equal to x plus box_w. overdraw draws rows in order, so later rows cover earlier
// ones.
constexpr Piece kHighTidePieces[] = {
    {{2, 151, 328, 208, 358}, std::nullopt, true},
    {{39, 130, 340, 227, 369}, 0, true},
    {{0, 289, 279, 568, 330}, std::nullopt, true},
    {{1, 250, 303, 630, 372}, std::nullopt, true},
    {{30, 234, 323, 354, 371}, 0, true},
    {{33, 368, 356, 539, 384}, 1, true},
    {{36, 559, 323, 640, 371}, 2, true},
    {kPiece13, std::nullopt, false},
    {kPiece12, std::nullopt, false},
    {kPiece14, std::nullopt, false},
};
constexpr Piece kLowTidePieces[] = {
    {{0, 289, 279, 568, 330}, std::nullopt, true},
    {{3, 271, 306, 343, 335}, 0, true},
    {{6, 365, 319, 521, 344}, 1, true},
    {{9, 519, 303, 584, 335}, 2, true},
    {kPiece13, std::nullopt, false},
    {kPiece12, std::nullopt, false},
    {kPiece14, std::nullopt, false},
};

}  // namespace

// The -1 values mean "choose at build": place_island maps the layout to 0, and build_backdrop
// draws a random tide.
void IslandState::reset_for_plan() {
  layout_code = -1;
  tide = -1;
  raft_hidden = false;
  sea_life_off = false;
  holiday_shown = true;
  island_mode = kIslandDay;
}

// Returns 1 to 4 as an index into draw_holiday's table, or 0 for no holiday. 1 January and 29 to
// 31 December share index 3.
std::int32_t holiday_index(int month, int day) {
  if (month == 1 && day == 1) return 3;
  if (month == 3 && day >= 15 && day <= 17) return 4;
  if (month == 10 && day >= 29 && day <= 31) return 1;
  if (month == 12 && day >= 23 && day <= 25) return 2;
  if (month == 12 && day >= 29 && day <= 31) return 3;
  return 0;
}

void build_backdrop(IslandState& island, Layer& background, const IslandImages& images,
                    RandomGenerator& rng, std::int32_t calendar_day_count, std::int32_t phase,
                    const Scenery& scenery, const WarningSink& warn) {
  // The night screen is used for any mode other than day, or once phase exceeds 11. A failed load
  // is only reported, and the layer keeps its earlier pixels.
  if (scenery.background && island.island_mode != kNoIsland) {
    std::string name = "NIGHT.SCR";
    if (island.island_mode == kIslandDay && phase <= 11)
      name = "OCEAN0" + std::to_string(rng.next16() % 3) + ".SCR";
    if (auto screen = load_screen_image(images.archive, name)) {
      paste_screen(background, *screen);
    } else if (warn) {
      warn(screen.error().display_text());
    }
  } else {
    // Palette index 5 fills the layer when there is no background scenery or no island.
    background.fill(5);
  }

  // The random draws happen in a fixed order: ocean screen, tide, island place, then clouds.
  if (island.tide == -1) island.tide = rng.next16() & 1;
  place_island(island, rng);
  // A day count of 2 or less, including 0 or negative values, gives stage 1. Higher counts give
  // count - 1, capped at 5; 4 gives 3, and 9 gives 5.
  island.raft_stage = calendar_day_count <= 2 ? 1 : std::min(calendar_day_count - 1, 5);
  if (island.island_mode != kNoIsland) draw_island(island, background, images);

  // No slots at all means tick_backdrop skips the sea entirely.
  island.sea_slots.assign(scenery.waves && !island.sea_life_off ? kSeaSlotCount : 0, SeaSlot{});
  island.budgets = {30, 4, 2, 1};
  // Clouds come last, so the island is already in the background for overdraw to pass them behind.
  place_clouds(island, background, images.background, rng, scenery.clouds ? 15 : 0, island.wind);
}

void tick_backdrop(IslandState& island, Layer& frame, const IslandImages& images,
                   RandomGenerator& rng) {
  // The sea is drawn first, with ripples and raft over it. sea_life_off also stops the ripples and
  // raft.
  if (island.island_mode == kNoIsland) return;
  if (!island.sea_slots.empty()) step_sea(island, frame, images, rng);
  if (island.sea_life_off) return;
  if (island.ripple_countdown == 0) {
    island.ripple_countdown = kRippleInterval;
    advance_phases(island.phase);
  }
  draw_ripples(island, frame, images.background);
  if (island.raft_stage != 0 && !island.raft_hidden) draw_raft(island, frame, images.raft);
}

void overdraw(const IslandState& island, const SpriteSheet& background_sheet, Layer& layer,
              std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  // Without an island there is nothing to pass behind.
  if (island.island_mode == kNoIsland || w <= 0 || h <= 0) return;
  const i64 dx = island.dx, dy = island.dy;
  // The rectangle's far edges are exclusive. The clip subtracts 1 because ClipRect is inclusive; x
  // = 100 with w = 40 gives x1 = 139.
  const i64 right = i64{x} + w, bottom = i64{y} + h;
  // Pieces flagged in_surf_band are considered only when the rectangle starts at or left of x 639,
  // starts no lower than dy + 479, and reaches down to dy + 214.
  const bool in_band = x <= 639 && y <= dy + 479 && bottom >= dy + 214;
  const ClipRect inside{x, y, saturate(right - 1), saturate(bottom - 1)};
  const std::span<const Piece> pieces =
      island.tide == 1 ? std::span<const Piece>(kHighTidePieces) : kLowTidePieces;
  for (const Piece& piece : pieces) {
    if (piece.in_surf_band && !in_band) continue;
    // 1992: a rectangle that only touches a box's left or top edge counts as overlapping it.
    if (!(x < dx + piece.at.box_end_x && right >= dx + piece.at.x && y < dy + piece.at.box_end_y &&
          bottom >= dy + piece.at.y))
      continue;
    // Surf pieces follow the live ripple phase, so the repaint matches what draw_ripples shows.
    const i64 frame = i64{piece.at.frame} + (piece.phase ? island.phase[*piece.phase] : 0);
    draw_frame(layer, background_sheet, frame, dx + piece.at.x, dy + piece.at.y, 0, inside);
  }
}

void draw_holiday(const IslandState& island, Layer& frame, const SpriteSheet& holiday_sheet) {
  if (island.holiday_index == 0 || !island.holiday_shown || island.island_mode == kNoIsland) return;
  static constexpr struct {
    std::int32_t frame, x, y;
  } kDecorations[] = {{0, 411, 298}, {2, 405, 267}, {3, 362, 155}, {1, 334, 286}};
  // Any index outside 1 to 4 draws nothing, which keeps the table lookup in range.
  if (island.holiday_index < 1 || island.holiday_index > 4) return;
  const auto& d = kDecorations[island.holiday_index - 1];
  draw_frame(frame, holiday_sheet, d.frame, i64{island.dx} + d.x, i64{island.dy} + d.y);
}

DrawOrigin island_origin(const IslandState& island) {
  // Without an island the origin is zero, so scene drawing is not shifted.
  if (island.island_mode == kNoIsland) return {};
  // 1992: scenes draw one pixel to the right of the island's own offset.
  return {saturate(i64{island.dx} + 1), island.dy};
}

void lower_island_countdowns(IslandState& island) {
  // Both countdowns stop at 0. A pending ripple advance or sea motion then waits until
  // tick_backdrop consumes and restarts it.
  island.ripple_countdown = std::max(island.ripple_countdown - 1, 0);
  island.sea_countdown = std::max(island.sea_countdown - 1, 0);
}

}  // namespace ot
