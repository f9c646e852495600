// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/island.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/constant_rng.h"

namespace ot {
namespace {

using test::constant_rng;
using test::draws;

// Tests for the island backdrop, checked through the pixel colours and IslandState fields they
// leave. build_backdrop places the island, raft, ripples, clouds and wind on a background Layer
// and fills in the state; tick_backdrop then redraws ripples and sea slots each frame; overdraw
// repaints background pieces inside a rectangle; draw_holiday adds the date's decoration. Every
// sheet in Fixture is numbered so a pixel's colour tells which frame landed there. constant_rng
// makes every draw the same value, and draws() counts how many were taken, so each placement can
// be worked out by hand.
constexpr std::uint8_t kPaper = 7;

// Every pixel holds `colour`, so any pixel the sprite covers names the sprite.
Sprite solid(std::int32_t w, std::int32_t h, std::uint8_t colour) {
  return Sprite{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), colour)};
}

// Frame k is a 3 x 2 block of colour 20 + k, so which frame was drawn where shows.
SpriteSheet numbered_sheet(std::size_t count, std::uint8_t first_colour = 20) {
  SpriteSheet sheet;
  for (std::size_t k = 0; k < count; ++k)
    sheet.frames.push_back(solid(3, 2, static_cast<std::uint8_t>(first_colour + k)));
  return sheet;
}

struct Fixture {
  ResourceArchive archive;
  // Background frame k is colour 20 + k, and fifty frames cover every index the island code uses.
  // Raft frames are 100..104, one for each raft stage 1..5. Holiday frames are 120..123.
  SpriteSheet background = numbered_sheet(50);
  SpriteSheet raft = numbered_sheet(5, 100);
  SpriteSheet holiday = numbered_sheet(4, 120);
  // Frame lists for sea sprite types 1, 2 and 3, in that order.
  // SpritesDriftWithTheWindAndHideInTheSurf shows that type 1 uses {18, 19]. The third list is
  // empty.
  std::array<std::vector<std::uint8_t>, 3> sea_sprites{std::vector<std::uint8_t>{18, 19},
                                                       std::vector<std::uint8_t>{22},
                                                       std::vector<std::uint8_t>{}};
  std::vector<std::string> warnings;

  IslandImages images() const { return {archive, background, raft, holiday, sea_sprites}; }
  // The lambda captures `this`, so warnings reach this fixture only while it lives at the same
  // address.
  WarningSink sink() {
    return [this](std::string_view text) { warnings.emplace_back(text); };
  }
};

// The arguments follow Scenery's member order: background screen, clouds, waves.
Scenery switches(bool background, bool clouds, bool waves) {
  return {background, clouds, waves};
}

// Everything off: only the island, raft and ripples go onto a solid sea, and no screen or cloud
// draws are made.
const Scenery kPlain = switches(false, false, false);

TEST(IslandBuild, BackgroundOffGivesSolidFiveWithTheIslandOnIt) {
  Fixture f;
  IslandState island;
  island.tide = 0;
  island.layout_code = 2;  // dx = 0, dy = 20
  Layer background;
  background.fill(kPaper);
  // Every draw returns 1000.
  RandomGenerator rng = constant_rng(1000);
  // The fifth argument is the day count that sets the raft stage (see
  // RaftStageFollowsTheCalendarDays). The sixth is the phase that chooses between the ocean and
  // night screens (see OceanOrNightScreenAndItsWarning).
  build_backdrop(island, background, f.images(), rng, 1, 0, kPlain, f.sink());

  // With the background off, the whole layer is filled with 5, paper included, before any piece is
  // drawn.
  EXPECT_EQ(background.at(0, 0), 5);
  EXPECT_EQ(background.at(639, 479), 5);
  EXPECT_EQ(background.at(289, 299), 20);      // frame 0 at (dx + 289, dy + 279)
  EXPECT_EQ(background.at(513, 286), 100);     // raft stage 1 at (dx + 513, dy + 266)
  EXPECT_EQ(background.at(271, 326), 20 + 3);  // ripple 3 + c0 (0)
  EXPECT_EQ(background.at(365, 339), 20 + 8);  // ripple 6 + c1 (2)
  EXPECT_EQ(background.at(443, 168), 20 + 13);
  // Building starts the ripples at the first state of the nine-state cycle and loads the same
  // countdown of 4 that a due tick reloads.
  EXPECT_EQ(island.phase, (std::array<std::int32_t, 3>{0, 2, 2}));
  EXPECT_EQ(island.ripple_countdown, 4);
  EXPECT_EQ(island_origin(island), (DrawOrigin{1, 20}));
  EXPECT_EQ(draws(rng), 1);  // the wind, and nothing else: tide and place were fixed
  EXPECT_TRUE(f.warnings.empty());
}

TEST(IslandBuild, NoIslandModeIsSolidSeaWithNothingMoving) {
  Fixture f;
  IslandState island;
  island.island_mode = kNoIsland;
  island.holiday_index = 3;
  Layer background;
  // Background on, but no screen is looked for: there is no warning about the missing ocean.
  RandomGenerator rng = constant_rng(1000);
  // The layer was never filled, yet it must come out equal to a layer of all 5s, so this mode
  // paints every pixel.
  build_backdrop(island, background, f.images(), rng, 4, 0, switches(true, false, true), f.sink());
  Layer sea;
  sea.fill(5);
  EXPECT_EQ(background, sea);
  EXPECT_TRUE(f.warnings.empty());
  EXPECT_EQ(island_origin(island), (DrawOrigin{0, 0}));

  // Tick, holiday (index 3 is set) and overdraw must each leave the sea untouched in this mode.
  Layer frame = background;
  tick_backdrop(island, frame, f.images(), rng);
  draw_holiday(island, frame, f.holiday);
  overdraw(island, f.background, frame, 0, 0, 640, 480);
  EXPECT_EQ(frame, sea);
}

TEST(IslandBuild, PositionByLayoutCode) {
  // A constant draw of 1000 places at (x0 + 1000 % W, y0 + 1000 % H).
  const struct {
    std::int32_t code, tide, dx, dy;
  } cases[] = {
      {2, 1, 0, 20},         {3, 0, 0, 20},    {2 | 16, 1, 0, 20},    {1, 0, -272, 30},
      {1 | 4, 1, -272, 30},  {0, 1, -120, 32}, {0, 0, -126, 73},      {16, 0, -126, 80},
      {4 | 16, 0, -126, 73}, {8, 1, -56, -10}, {4 | 8, 1, -120, -10}, {16 | 32, 0, -126, 80},
      {-1, 0, -126, 73},
  };
  Fixture f;
  for (const auto& c : cases) {
    IslandState island;
    island.layout_code = c.code;
    island.tide = c.tide;
    Layer background;
    RandomGenerator rng = constant_rng(1000);
    // Each case gets a fresh state and generator, so the single placement draw is 1000 every time.
    // Only the code and tide change the offset: code 3 lands like code 2, and -1 lands like 0 at
    // tide 0.
    build_backdrop(island, background, f.images(), rng, 1, 0, kPlain, f.sink());
    EXPECT_EQ(island.dx, c.dx) << c.code << " tide " << c.tide;
    EXPECT_EQ(island.dy, c.dy) << c.code << " tide " << c.tide;
    // A negative code is replaced, so later ticks never see one.
    EXPECT_GE(island.layout_code, 0);
  }
}

TEST(IslandBuild, RaftStageFollowsTheCalendarDays) {
  const struct {
    std::int32_t days, stage;
  } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 4}, {6, 5}, {40, 5}};
  Fixture f;
  for (const auto& c : cases) {
    IslandState island;
    island.layout_code = 2;
    island.tide = 1;
    Layer background;
    RandomGenerator rng = constant_rng(1000);
    build_backdrop(island, background, f.images(), rng, c.days, 0, kPlain, f.sink());
    // The table gives stage = days - 1, held between 1 and 5: -3, 0, 1 and 2 give 1, 3 gives 2,
    // and 40 gives 5. The pixel at (530, 301) is raft frame stage - 1.
    EXPECT_EQ(island.raft_stage, c.stage) << c.days;
    EXPECT_EQ(background.at(530, 301), 100 + c.stage - 1)
        << c.days;  // tide 1: (dx + 530, dy + 281)
  }
  // A hidden raft is not painted, though its stage is kept.
  IslandState island;
  island.layout_code = 2;
  island.tide = 1;
  island.raft_hidden = true;
  Layer background;
  RandomGenerator rng = constant_rng(1000);
  // Four days gives stage 3, but the pixel stays sea colour 5.
  build_backdrop(island, background, f.images(), rng, 4, 0, kPlain, f.sink());
  EXPECT_EQ(island.raft_stage, 3);
  EXPECT_EQ(background.at(530, 301), 5);
}

TEST(IslandBuild, OceanOrNightScreenAndItsWarning) {
  const struct {
    std::uint8_t mode;
    std::int32_t phase;
    std::string_view screen;
  } cases[] = {
      {kIslandDay, 11, "OCEAN01.SCR"},  // 1000 % 3
      {kIslandDay, 12, "NIGHT.SCR"},
      {kIslandNight, 0, "NIGHT.SCR"},
  };
  for (const auto& c : cases) {
    // A new fixture per case, so each case starts with no warnings.
    Fixture f;
    IslandState island;
    island.layout_code = 2;
    island.island_mode = c.mode;
    Layer background;
    background.fill(kPaper);
    RandomGenerator rng = constant_rng(1000);
    // The archive holds no screens, so the chosen name appears in the warning and the layer keeps
    // its paper.
    build_backdrop(island, background, f.images(), rng, 1, c.phase, switches(true, false, false),
                   f.sink());
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_NE(f.warnings[0].find(c.screen), std::string::npos) << f.warnings[0];
    EXPECT_EQ(background.at(0, 0), kPaper);  // left as it was
  }
}

TEST(IslandBuild, CloudsOffStillDrawTheWind) {
  Fixture f;
  for (const std::uint16_t value : {std::uint16_t{32749}, std::uint16_t{32750}}) {
    IslandState island;
    island.layout_code = 2;
    island.tide = 0;
    Layer background;
    RandomGenerator rng = constant_rng(value);
    build_backdrop(island, background, f.images(), rng, 1, 0, kPlain, f.sink());
    // The sign of the wind flips between draws of 32749 and 32750. Clouds being off does not skip
    // the wind draw.
    EXPECT_EQ(island.wind, value < 32750 ? -1 : 1);
    EXPECT_EQ(draws(rng), 1);
  }
}

// A generator of its own for each seed.
RandomGenerator seeded_rng(std::uint16_t seed) {
  std::array<std::uint16_t, 56> words{};
  std::uint16_t x = seed;
  // Each word is the previous one times 25173 plus 13849, wrapped to 16 bits. Different seeds give
  // different word arrays, so the forty seeds below give forty different skies.
  for (std::uint16_t& w : words) w = x = static_cast<std::uint16_t>(x * 25173u + 13849u);
  return RandomGenerator(words, 0, 31);
}

TEST(IslandBuild, CloudsStayInTheSkyAndPassBehindTheIsland) {
  Fixture f;
  // Three cloud frames of distinct sizes and colours 60..62, so any changed pixel can be traced to
  // a cloud.
  f.background.frames[15] = solid(40, 12, 60);
  f.background.frames[16] = solid(60, 16, 61);
  f.background.frames[17] = solid(90, 20, 62);
  // Piece 12 fills its test box with holes of index 0: through them a cloud behind it shows.
  Sprite piece = solid(148, 69, 70);
  // The width of 148 is even, so zeroing every other index clears every other column in every row.
  for (std::size_t i = 0; i < piece.pixels.size(); i += 2) piece.pixels[i] = 0;
  f.background.frames[12] = piece;

  int seen_behind = 0;
  for (std::uint16_t seed = 1; seed <= 40; ++seed) {
    const auto build = [&](bool clouds, IslandState& island) {
      island.tide = 1;
      island.layout_code = 0;
      Layer background;
      RandomGenerator rng = seeded_rng(seed);
      build_backdrop(island, background, f.images(), rng, 1, 0, switches(false, clouds, false),
                     f.sink());
      return background;
    };
    IslandState plain_island, cloudy_island;
    const Layer plain = build(false, plain_island);
    const Layer cloudy = build(true, cloudy_island);
    // Turning the clouds on must leave every island field as it was without clouds for the same
    // seed.
    ASSERT_EQ(plain_island, cloudy_island) << seed;
    for (std::int32_t y = 0; y < 480; ++y) {
      for (std::int32_t x = 0; x < 640; ++x) {
        if (plain.at(x, y) == cloudy.at(x, y)) continue;
        ASSERT_TRUE(y >= 1 && y <= 139) << seed << ": " << x << "," << y;
        ASSERT_GE(cloudy.at(x, y), 60);
        ASSERT_LE(cloudy.at(x, y), 62);
        // Clouds never cover a pixel that the island piece (colour 70) painted.
        ASSERT_NE(plain.at(x, y), 70) << "a cloud in front of the island at " << x << "," << y;
        // (366, 122) is where piece 12 sits relative to the island. A cloud pixel inside that box
        // can only have come through a hole.
        const std::int32_t px = x - (cloudy_island.dx + 366), py = y - (cloudy_island.dy + 122);
        if (px >= 0 && px < 148 && py >= 0 && py < 69) ++seen_behind;
      }
    }
  }
  EXPECT_GT(seen_behind, 0);
}

// One sea slot with the island at (dx, dy); every draw is `value`.
struct Sea {
  Fixture f;
  IslandState island;
  Layer frame;
  RandomGenerator rng;

  // The island sits at (dx, dy). No slot is placed yet, so the first tick tries to place one.
  Sea(std::int32_t dx, std::int32_t dy, std::uint16_t value) : rng(constant_rng(value)) {
    island.dx = dx;
    island.dy = dy;
    island.tide = 0;
    island.sea_life_off = true;  // no ripples or raft in the way
    island.sea_slots.assign(1, SeaSlot{});
    // A placement takes one from its budget, and freeing the slot gives it back; the glint budget
    // starts at 30.
    island.budgets = {30, 4, 2, 1};
    island.sea_countdown = 3;
    frame.fill(kPaper);
  }
  void tick() { tick_backdrop(island, frame, f.images(), rng); }
};

TEST(IslandSea, GlintsOnTheIslandsExcludedAreasStayUnplaced) {
  // Draws of 1000 put a glint at (1000 % 640, 214 + 1000 % 35) = (360, 234).
  const struct {
    std::int32_t dx, dy;
    bool excluded;
  } cases[] = {
      {360 - 442, 234 - 147, true},  // the first area's top-left corner
      {360 - 464, 234 - 292, true},  // its bottom-right corner
      {360 - 465, 234 - 292, false}, {360 - 365, 234 - 121, true},  // the second area
      {360 - 513, 234 - 190, true},  {360 - 513, 234 - 191, false}, {0, 0, false},
  };
  for (const auto& c : cases) {
    // dx and dy are chosen so the fixed glint point (360, 234) falls on the named spot in island
    // coordinates, e.g. 360 - (360 - 442) = 442.
    Sea sea(c.dx, c.dy, 1000);
    sea.tick();
    // All five draws are made even when the spot turns out to be excluded.
    EXPECT_EQ(draws(sea.rng), 5) << c.dx << "," << c.dy;  // chance, kind, period, x, y
    if (c.excluded) {
      EXPECT_TRUE(sea.island.sea_slots[0].empty());
      EXPECT_EQ(sea.island.budgets[kGlintBudget], 30);
      EXPECT_EQ(sea.frame.at(360, 234), kPaper);
    } else {
      EXPECT_EQ(sea.island.sea_slots[0], (SeaSlot{0, 0, 360, 234, 20, 20}));
      EXPECT_EQ(sea.island.budgets[kGlintBudget], 29);
      EXPECT_EQ(sea.frame.at(360, 234), 15);  // drawn on the tick it was placed
    }
  }
}

TEST(IslandSea, GlintLivesItsCountdownThenFreesItsBudget) {
  Sea sea(0, 0, 1000);
  sea.island.sea_slots[0] = SeaSlot{0, 0, 100, 250, 20, 1};
  sea.island.budgets[kGlintBudget] = 29;
  sea.island.sea_countdown = 0;
  // tick_backdrop only checks sea_countdown and reloads it to 10 after a motion step. Lowering it
  // is left to lower_island_countdowns, so setting it to 0 forces the next motion step.
  sea.tick();  // motion step: countdown 1 -> 0
  EXPECT_EQ(sea.island.sea_slots[0].countdown, 0);
  EXPECT_EQ(sea.island.sea_countdown, 10);
  sea.tick();  // no motion step: nothing changes
  EXPECT_EQ(sea.island.sea_slots[0].countdown, 0);
  sea.island.sea_countdown = 0;
  sea.frame.fill(kPaper);
  // On a motion step, a slot already at countdown 0 is drawn once more, then emptied, and its
  // budget returns to 30. The slot was occupied throughout, so nothing was drawn from the
  // generator.
  sea.tick();  // drawn once more, then gone
  EXPECT_EQ(sea.frame.at(100, 250), 15);
  EXPECT_TRUE(sea.island.sea_slots[0].empty());
  EXPECT_EQ(sea.island.budgets[kGlintBudget], 30);
  EXPECT_EQ(draws(sea.rng), 0);
}

TEST(IslandSea, SpritesDriftWithTheWindAndHideInTheSurf) {
  Sea sea(0, 0, 1000);
  sea.island.wind = 1;
  sea.island.budgets[kSpriteBudget1] = 3;
  // Type 1 lists frames 18, 19; period 0 advances the frame on every motion step.
  sea.island.sea_slots[0] = SeaSlot{0, 1, 100, 300, 0, 0};
  sea.island.sea_countdown = 0;
  sea.tick();
  // A wind of 1 moves x from 100 to 101. The frame field goes 0 -> 1, which shows list entry 19.
  EXPECT_EQ(sea.island.sea_slots[0], (SeaSlot{1, 1, 101, 300, 0, 0}));
  EXPECT_EQ(sea.frame.at(101, 300), 20 + 19);
  sea.island.sea_countdown = 0;
  sea.tick();  // past the list's end: the slot is freed and its budget comes back
  EXPECT_TRUE(sea.island.sea_slots[0].empty());
  EXPECT_EQ(sea.island.budgets[kSpriteBudget1], 4);

  // Wholly inside the first surf box (271..342 x 306..334 at tide 0): not drawn.
  Sea surf(0, 0, 1000);
  // sea_countdown is still 3, so there is no motion. A 3 x 2 sprite at (300, 310) lies wholly
  // inside the box and is skipped.
  surf.island.sea_slots[0] = SeaSlot{0, 1, 300, 310, 2, 2};
  surf.tick();
  EXPECT_EQ(surf.frame.at(300, 310), kPaper);
  // Touching the box's right end is not wholly inside.
  surf.island.sea_slots[0] = SeaSlot{0, 1, 343 - 3, 310, 2, 2};
  // Three wide at x 340, the sprite reaches column 342, the box's last column. The test expects
  // this to count as not wholly inside, so it is drawn.
  surf.tick();
  EXPECT_EQ(surf.frame.at(340, 310), 20 + 18);
}

TEST(IslandTick, RipplesRunTheirNineStateCycle) {
  const std::array<std::array<std::int32_t, 3>, 10> cycle{{{0, 2, 2},
                                                           {0, 0, 2},
                                                           {0, 0, 0},
                                                           {1, 0, 0},
                                                           {1, 1, 0},
                                                           {1, 1, 1},
                                                           {2, 1, 1},
                                                           {2, 2, 1},
                                                           {2, 2, 2},
                                                           {0, 2, 2}}};
  Fixture f;
  IslandState island;
  island.tide = 0;
  island.phase = cycle[0];
  RandomGenerator rng = constant_rng(1000);
  Layer frame;
  for (std::size_t i = 1; i < cycle.size(); ++i) {
    island.ripple_countdown = 0;
    // Each due tick moves one ripple on by 1 modulo 3, taking ripples 1, 2, 0 in turn. The table
    // returns to its start after nine steps. The first ripple shows frame 3 + phase and the third
    // frame 9 + phase.
    tick_backdrop(island, frame, f.images(), rng);
    EXPECT_EQ(island.phase, cycle[i]) << i;
    EXPECT_EQ(island.ripple_countdown, 4);
    EXPECT_EQ(frame.at(271, 306), 20 + 3 + cycle[i][0]);
    EXPECT_EQ(frame.at(519, 303), 20 + 9 + cycle[i][2]);
  }
  // Not due: the phases stay.
  island.ripple_countdown = 2;
  tick_backdrop(island, frame, f.images(), rng);
  EXPECT_EQ(island.phase, cycle.back());
  // Three calls take the countdown from 2 to 0 and stop there, with no wrap below zero.
  lower_island_countdowns(island);
  lower_island_countdowns(island);
  lower_island_countdowns(island);
  EXPECT_EQ(island.ripple_countdown, 0);
}

TEST(IslandOverdraw, PiecesAreRepaintedOnlyInsideTheRectangle) {
  Fixture f;
  f.background.frames[0] = solid(40, 10, 20);
  f.background.frames[0].pixels[0] = 0;  // index 0 is skipped
  f.background.frames[12] = solid(30, 20, 32);
  IslandState island;
  island.tide = 0;
  island.dx = 10;
  island.dy = -5;

  Layer layer;
  layer.fill(kPaper);
  // Over frame 0 at (299, 274): only the rectangle's pixels change.
  overdraw(island, f.background, layer, 298, 273, 4, 3);
  EXPECT_EQ(layer.at(298, 274), kPaper);  // left of the piece
  EXPECT_EQ(layer.at(299, 274), kPaper);  // the piece's transparent pixel
  EXPECT_EQ(layer.at(300, 275), 20);
  EXPECT_EQ(layer.at(301, 275), 20);
  EXPECT_EQ(layer.at(302, 275), kPaper);  // right of the rectangle

  // A piece wider than its test box: a rectangle from the box's exclusive end on repaints
  // nothing of it.
  f.background.frames[12] = solid(200, 20, 32);  // at (376, 117), box 376..523 x 117..185
  const struct {
    std::int32_t x;
    bool drawn;
  } edges[] = {{523, true}, {524, false}, {560, false}};
  // Whether the piece is drawn depends on the rectangle meeting its 148 x 69 test box, not the
  // frame's own width. At 523 the box is met, and the piece is clipped to the rectangle, so 524
  // gets colour 32. From 524 on, the box is missed and nothing is drawn.
  for (const auto& e : edges) {
    Layer l;
    l.fill(kPaper);
    overdraw(island, f.background, l, e.x, 120, 2, 2);
    EXPECT_EQ(l.at(e.x + 1, 121), e.drawn ? 32 : kPaper) << e.x;
  }
}

TEST(IslandHoliday, DatesAndTheirDecorations) {
  const struct {
    int month, day;
    std::int32_t index;
  } dates[] = {{1, 1, 3},   {1, 2, 0},   {3, 14, 0},  {3, 15, 4},  {3, 17, 4},  {3, 18, 0},
               {10, 28, 0}, {10, 29, 1}, {10, 31, 1}, {12, 22, 0}, {12, 23, 2}, {12, 25, 2},
               {12, 26, 0}, {12, 28, 0}, {12, 29, 3}, {12, 31, 3}};
  // The expected ranges: Jan 1 and Dec 29..31 give 3, Mar 15..17 give 4, Oct 29..31 give 1, Dec
  // 23..25 give 2, and all other days give 0.
  for (const auto& d : dates)
    EXPECT_EQ(holiday_index(d.month, d.day), d.index) << d.month << "/" << d.day;

  Fixture f;
  IslandState island;
  island.dx = 4;
  island.dy = 6;
  const struct {
    std::int32_t index, x, y;
    std::uint8_t colour;
  } shown[] = {{1, 411, 298, 120}, {2, 405, 267, 122}, {3, 362, 155, 123}, {4, 334, 286, 121}};
  for (const auto& s : shown) {
    island.holiday_index = s.index;
    Layer frame;
    draw_holiday(island, frame, f.holiday);
    EXPECT_EQ(frame.at(4 + s.x, 6 + s.y), s.colour) << s.index;
  }
  // holiday_index is still 4 from the loop, yet nothing is drawn once holiday_shown is false.
  island.holiday_shown = false;
  Layer frame;
  draw_holiday(island, frame, f.holiday);
  EXPECT_EQ(frame, Layer{});
}

}  // namespace
}  // namespace ot
