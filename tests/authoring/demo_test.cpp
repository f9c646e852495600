// SPDX-License-Identifier: GPL-3.0-or-later
// Our demo data set: complete, decodable, deterministic, and exercising what it exists for.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "assets/ads_language.h"
#include "assets/archive.h"
#include "assets/decompress.h"
#include "assets/exe.h"
#include "assets/images.h"
#include "assets/ttm_language.h"
#include "authoring/demo/demo.h"
#include "engine/scene.h"
#include "engine/walk.h"
#include "present/present.h"

namespace ot {
namespace {

using authoring::demo::make_demo;

// Builds the demo once for the whole suite. The archive is opened from its map and data and the
// executable tables are read from its executable, so the files must exist first; teardown frees
// them in reverse order.
struct Demo : ::testing::Test {
  static void SetUpTestSuite() {
    files = new authoring::demo::DemoFiles(make_demo());
    auto opened = open_archive(files->archive.map, files->archive.data);
    ASSERT_TRUE(opened.has_value()) << opened.error().display_text();
    archive = new ResourceArchive(std::move(*opened));
    auto read = read_executable(files->executable);
    ASSERT_TRUE(read.has_value()) << read.error().display_text();
    tables = new ExecutableTables(std::move(*read));
  }
  static void TearDownTestSuite() {
    delete tables;
    delete archive;
    delete files;
  }
  static inline authoring::demo::DemoFiles* files = nullptr;
  static inline ResourceArchive* archive = nullptr;
  static inline ExecutableTables* tables = nullptr;
};

// Building the demo a second time must give the same executable and archive bytes.
TEST_F(Demo, IsTheSameEveryTime) {
  const authoring::demo::DemoFiles again = make_demo();
  EXPECT_EQ(again.executable, files->executable);
  EXPECT_EQ(again.archive.map, files->archive.map);
  EXPECT_EQ(again.archive.data, files->archive.data);
}

TEST_F(Demo, EveryResourceDecodesAndEverySceneLoads) {
  std::set<std::string> kinds;
  for (const auto& [name, entry] : archive->index) {
    SCOPED_TRACE(name);
    // Resources are sorted by their last four characters. Anything that is not a palette, sheet,
    // screen or script must be .ADS, and the kinds set then proves that all five kinds appear.
    const std::string ext = name.substr(name.size() - 4);
    kinds.insert(ext);
    if (ext == ".PAL") {
      EXPECT_TRUE(load_palette(*archive, name).has_value());
    } else if (ext == ".BMP") {
      auto sheet = load_sprite_sheet(*archive, name);
      ASSERT_TRUE(sheet.has_value()) << sheet.error().display_text();
      EXPECT_FALSE(sheet->frames.empty());
    } else if (ext == ".SCR") {
      auto screen = load_screen_image(*archive, name);
      ASSERT_TRUE(screen.has_value()) << screen.error().display_text();
      EXPECT_EQ(screen->width, 640);
      EXPECT_EQ(screen->height, 480);
    } else if (ext == ".TTM") {
      auto script = decode_ttm(*archive, name);
      ASSERT_TRUE(script.has_value()) << script.error().display_text();
      EXPECT_FALSE(script->pages.empty());
    } else {
      EXPECT_EQ(ext, ".ADS");
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{".ADS", ".BMP", ".PAL", ".SCR", ".TTM"}));

  // Every scene of the catalog loads and has the section its entries start.
  for (const CatalogEntry& e : tables->catalog) {
    // Entries with scene number 0xFF have no scene to load; the scheduler test requires at least
    // one of them.
    if (e.ads_number == 0xFF) continue;
    SCOPED_TRACE(testing::Message()
                 << "ads " << int{e.ads_number} << " section " << int{e.section});
    const auto name = tables->ads_names.find(e.ads_number);
    ASSERT_NE(name, tables->ads_names.end());
    auto scene = load_scene(*archive, e.ads_number, name->second);
    ASSERT_TRUE(scene.has_value()) << scene.error().display_text();
    // The entry's section must be one that the loaded scene actually has.
    EXPECT_TRUE(std::any_of(scene->sections.begin(), scene->sections.end(),
                            [&](const AdsSection& s) { return s.number == e.section; }));
  }
  // Sounds 1..8 and the special's 25.
  for (const std::uint32_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 25u}) {
    // Each of these sounds must be present and hold more than 1000 samples.
    ASSERT_TRUE(tables->sounds.contains(n)) << n;
    EXPECT_GT(tables->sounds.at(n)->size(), 1000u) << n;
  }
}

TEST_F(Demo, PicturesHaveWhatTheShowUses) {
  const Palette palette = *load_palette(*archive, "ZEBOHUES.PAL");
  std::set<std::uint32_t> colours;
  // Only the first 16 entries may be coloured. Packed as 0xRRGGBB, all 256 entries together give
  // exactly 16 distinct values, and the black of the upper entries is among them.
  for (std::size_t i = 0; i < 256; ++i) {
    const Colour& c = palette.colours[i];
    if (i >= 16) {
      EXPECT_EQ(c, Colour{}) << i;
    }
    colours.insert(static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b));
  }
  EXPECT_EQ(colours.size(), 16u);

  const SpriteSheet backdrop = *load_sprite_sheet(*archive, "BACKGRND.BMP");
  std::set<std::size_t> used;
  // Frames 0 to 17 and 30 to 41, plus every frame in the sea sprite lists, must exist in the
  // backdrop and hold more than one pixel.
  for (std::size_t f = 0; f <= 17; ++f) used.insert(f);
  for (std::size_t f = 30; f <= 41; ++f) used.insert(f);
  for (const auto& list : tables->sea_sprites) {
    EXPECT_FALSE(list.empty());
    used.insert(list.begin(), list.end());
  }
  for (const std::size_t f : used) {
    ASSERT_LT(f, backdrop.frames.size());
    EXPECT_GT(backdrop.frames[f].width * backdrop.frames[f].height, 1) << "frame " << f;
  }
  EXPECT_EQ(load_sprite_sheet(*archive, "MRAFT.BMP")->frames.size(), 5u);
  EXPECT_EQ(load_sprite_sheet(*archive, "HOLIDAY.BMP")->frames.size(), 4u);

  // Three different oceans, each dithered in the old way: the dedither filter must change a
  // good part of them.
  std::vector<std::vector<std::uint8_t>> oceans;
  for (const char* name : {"OCEAN00.SCR", "OCEAN01.SCR", "OCEAN02.SCR"}) {
    const ScreenImage screen = *load_screen_image(*archive, name);
    // Each ocean is converted without and with the dedither filter. More than a fifth of its
    // pixels must differ, and no two oceans may be equal.
    const auto plain = to_colour(screen.pixels, palette, false);
    const auto smooth = to_colour(screen.pixels, palette, true);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) changed += plain[i] != smooth[i];
    EXPECT_GT(changed, plain.size() / 5) << name;
    oceans.push_back(screen.pixels);
  }
  EXPECT_NE(oceans[0], oceans[1]);
  EXPECT_NE(oceans[1], oceans[2]);
  EXPECT_NE(oceans[0], oceans[2]);

  // Both packing methods appear.
  std::set<std::uint8_t> methods;
  for (const auto& [name, entry] : archive->index) {
    const auto chunks = read_chunks(*archive, name);
    ASSERT_TRUE(chunks.has_value());
    for (const char* tag : {"BIN:", "TT3:", "SCR:"}) {
      const auto payload = get_chunk(*chunks, name, tag);
      // The first payload byte of each BIN:, TT3: and SCR: chunk outside the .ADS files is taken
      // as its packing method; methods 1 and 2 must both occur.
      if (payload && !payload->empty() && name.find(".ADS") == std::string::npos) {
        methods.insert((*payload)[0]);
      }
    }
  }
  EXPECT_TRUE(methods.contains(1) && methods.contains(2));
}

TEST_F(Demo, ScenesUseTheScriptCommands) {
  std::set<std::uint16_t> ttm, ads;
  for (const auto& resource : archive->index) {
    // Captured below, which clang 14 refuses for a structured binding.
    const std::string& name = resource.first;
    if (name.ends_with(".TTM")) {
      const TtmScript script = *decode_ttm(*archive, name);
      for (const TtmPage& page : script.pages) {
        for (const TtmInstruction& i : page) ttm.insert(i.opcode);
      }
    } else if (name.ends_with(".ADS")) {
      // Looks up the scene number listed for this file name, or 0 if none matches.
      const std::uint8_t number = [&] {
        for (const auto& [n, ads_name] : tables->ads_names) {
          if (ads_name == name) return static_cast<std::uint8_t>(n);
        }
        return std::uint8_t{0};
      }();
      const AdsScene scene = *load_scene(*archive, number, name);
      // Walk the program command by command (section numbers start each section).
      for (const AdsSection& s : scene.sections) {
        std::size_t p = s.start;
        // Reads little-endian opcode words while two bytes remain, stops at the 0xFFFF end word,
        // and skips each command by its table length, so every opcode reached in the section is
        // counted.
        while (p + 1 < scene.program.size()) {
          const auto op = static_cast<std::uint16_t>(scene.program[p] | scene.program[p + 1] << 8);
          ads.insert(op);
          if (op == 0xFFFF) break;
          p += ads_command_length(op);
        }
      }
    }
  }
  // Every command of both languages.
  for (const TtmOpcode& row : kTtmOpcodes) EXPECT_TRUE(ttm.contains(row.opcode)) << row.name;
  for (const AdsOpcode& row : kAdsOpcodes) EXPECT_TRUE(ads.contains(row.opcode)) << row.name;
}

TEST_F(Demo, CatalogExercisesTheScheduler) {
  const auto& catalog = tables->catalog;
  auto count = [&](auto pred) { return std::count_if(catalog.begin(), catalog.end(), pred); };
  // Counts the entries that have a given flag bit. Each listed bit must appear at least once, and
  // 0x4 at least twice.
  auto with = [&](std::uint32_t flag) {
    return count([&](const CatalogEntry& e) { return (e.flags & flag) != 0; });
  };
  for (const std::uint32_t flag :
       {0x1u, 0x2u, 0x8u, 0x10u, 0x80u, 0x200u, 0x400u, 0x800u, 0x1000u, 0x2000u, 0x4000u, 0x10000u,
        0x20000u, 0x40000u, 0x80000u, 0x100000u, 0x200000u}) {
    EXPECT_GE(with(flag), 1) << std::hex << flag;
  }
  EXPECT_GE(with(0x4), 2);
  EXPECT_GE(count([](const CatalogEntry& e) { return e.ads_number == 0xFF; }), 1);
  std::set<int> days;
  for (const CatalogEntry& e : catalog) {
    if (e.story_day != 0) days.insert(e.story_day);
  }
  // Day 11 is the last one the scheduler can reach: the day count starts again after it.
  EXPECT_EQ(days, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // An entry is told apart in the trace by its scene and section.
  std::set<std::pair<int, int>> keys;
  for (const CatalogEntry& e : catalog) {
    EXPECT_TRUE(keys.insert({e.ads_number, e.section}).second)
        << int{e.ads_number} << ":" << int{e.section};
  }
  // Every phase has an opener or filler and a final.
  for (int phase = 0; phase < 16; ++phase) {
    // An entry is open in a phase when it has the mode flag, a non-zero section and no story day,
    // and the phase lies in its half-open window [window_start, window_end). Each of the 16 phases
    // needs an entry with 0x1 or 0x2 and an entry with 0x4.
    auto open = [&](std::uint32_t mode) {
      return count([&](const CatalogEntry& e) {
        return (e.flags & mode) && e.section != 0 && e.story_day == 0 && e.window_start <= phase &&
               phase < e.window_end;
      });
    };
    EXPECT_GE(open(0x1) + open(0x2), 1) << "phase " << phase;
    EXPECT_GE(open(0x4), 1) << "phase " << phase;
  }
}

TEST_F(Demo, HeWalksFromEverySpotToEveryOther) {
  const SpriteSheet walk_sheet = *load_sprite_sheet(*archive, "ZEBOWALK.BMP");
  const SpriteSheet backdrop = *load_sprite_sheet(*archive, "BACKGRND.BMP");
  // The random generator is seeded from the tables' generator words and their two positions.
  RandomGenerator rng(tables->generator_words, tables->generator_positions[0],
                      tables->generator_positions[1]);
  Layer frame;
  bool alternatives = false;
  for (const auto& [key, words] : tables->walk_routes) {
    // Pairs in a group: (path, weight) after a negative spot marker; weights add up to 100.
    int sum = 0, options = 0;
    // Route words are read as signed. A negative word opens a group of choices, and each
    // non-negative word is a path followed by its weight, so i skips over the weight. When a new
    // group opens, the previous group's weights must add up to 100, and any group with two or more
    // options sets alternatives.
    for (std::size_t i = 0; i < words.size(); ++i) {
      const auto w = static_cast<std::int16_t>(words[i]);
      if (w < 0) {
        if (options > 0) {
          EXPECT_EQ(sum, 100) << key.first << "->" << key.second;
        }
        alternatives |= options > 1;
        sum = options = 0;
      } else {
        sum += words[++i];
        ++options;
      }
    }
  }
  EXPECT_TRUE(alternatives);
  for (int from = 1; from <= 6; ++from) {
    for (int to = 1; to <= 6; ++to) {
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to << " round " << round);
        WalkerState w;
        w.spot = from;
        // Three starting headings for each pair: from 2 in round 1 starts at heading (2 + 3) % 8 =
        // 5.
        w.heading = (from + round * 3) % 8;
        w.turn_heading = w.heading;
        w.target_spot = to;
        w.target_heading = 4;
        int ticks = 0, poses = 0;
        std::set<std::uint16_t> frames;
        // Walks until he has stopped on the target spot and the target heading has been taken
        // (cleared to kNoTargetHeading), giving up after 3000 ticks.
        while ((w.walking || w.spot != to || w.target_heading != kNoTargetHeading) &&
               ticks < 3000) {
          // The step countdown is lowered four times before each tick's walk_tick.
          for (int k = 0; k < 4; ++k) lower_step_countdown(w);
          walk_tick(w, *tables, rng, frame, walk_sheet, backdrop, DrawOrigin{0, 0});
          frames.insert(w.pose_frame);
          poses += w.pose_mode != kPoseHidden;
          ++ticks;
        }
        // He must arrive within the tick cap, face heading 4 in the normal pose and be shown on
        // every tick. Between different spots he must use at least three distinct pose frames.
        EXPECT_LT(ticks, 3000);
        EXPECT_EQ(w.spot, to);
        EXPECT_EQ(w.heading, 4);
        EXPECT_EQ(w.pose_mode, kPoseNormal);
        EXPECT_EQ(poses, ticks);  // never hidden on the way
        if (from != to) {
          EXPECT_GE(frames.size(), 3u);  // walked, not jumped
        }
      }
    }
  }
}

}  // namespace
}  // namespace ot
