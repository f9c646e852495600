// SPDX-License-Identifier: GPL-3.0-or-later
// Our own demo data set: an island, a character, scenes and sounds, all drawn and composed here.
// `make_demo` gives the three data files; the pieces are built by the parts below, which share
// the palette, the character's frame numbers and the island's spots declared in this header.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/data_files.h"
#include "authoring/archive_writer.h"
#include "authoring/executable_writer.h"
#include "authoring/image_writer.h"

namespace ot::authoring::demo {

// ---- The palette (ZEBOHUES.PAL): sixteen colours of our own; the rest of the 256 are black.
inline constexpr std::uint8_t kClear = 0;  // transparent in every sprite; black on screens
inline constexpr std::uint8_t kDeepSea = 1;
inline constexpr std::uint8_t kSea = 2;
inline constexpr std::uint8_t kShallows = 3;
inline constexpr std::uint8_t kSky = 4;
inline constexpr std::uint8_t kHaze = 5;  // the plain fill of screens without a background
inline constexpr std::uint8_t kWhite = 6;
inline constexpr std::uint8_t kSand = 7;
inline constexpr std::uint8_t kWetSand = 8;
inline constexpr std::uint8_t kWood = 9;
inline constexpr std::uint8_t kLeaf = 10;
inline constexpr std::uint8_t kDarkLeaf = 11;
inline constexpr std::uint8_t kSkin = 12;
inline constexpr std::uint8_t kRed = 13;
inline constexpr std::uint8_t kNight = 14;
inline constexpr std::uint8_t kGlint = 15;  // pale yellow: sea glints, stars, the default ink

std::array<std::array<std::uint8_t, 3>, 16> palette_colours();  // 6-bit red, green, blue

// ---- The character (ZEBOWALK.BMP). Every frame is kFigureWidth x kFigureHeight unless noted,
// with the feet at the bottom row, centred (x = 8): a frame stands at (feet x - 8, feet y - 31).
inline constexpr int kFigureWidth = 16;
inline constexpr int kFigureHeight = 32;
// Standing, by heading: 0 away from us, 1 back-right, 2 right, 3 front-right, 4 facing us.
// Headings 5, 6, 7 are frames 3, 2, 1 mirrored.
inline constexpr std::uint16_t kStand = 0;      // + heading 0..4
inline constexpr std::uint16_t kWalkRight = 5;  // 4 frames of a walk cycle
inline constexpr std::uint16_t kWalkDownRight = 9;
inline constexpr std::uint16_t kWalkUpRight = 13;
inline constexpr std::uint16_t kWalkDown = 17;
inline constexpr std::uint16_t kWalkUp = 21;
// Actions, all facing right (mirror them to face left).
inline constexpr std::uint16_t kSit = 25;         // sitting on the sand, legs forward
inline constexpr std::uint16_t kWaveUp = 26;      // facing us, right arm up
inline constexpr std::uint16_t kWaveDown = 27;    // facing us, right arm out
inline constexpr std::uint16_t kHammerUp = 28;    // kneeling, hammer raised
inline constexpr std::uint16_t kHammerDown = 29;  // kneeling, hammer down at his feet
inline constexpr std::uint16_t kSleep = 30;       // lying on his back, 32 x 12, feet to the right
inline constexpr std::uint16_t kSwim = 31;        // head and arms above water, 16 x 10
inline constexpr std::uint16_t kJump = 32;        // leaping forward, arms ahead
inline constexpr std::uint16_t kRead = 33;        // facing us, a sheet of paper in both hands
inline constexpr std::uint16_t kFish =
    34;  // sitting with a rod, 32 x 32; the line's end at (31, 6)
inline constexpr std::uint16_t kFishPull = 35;  // the same, rod bent back, line's end at (28, 2)
inline constexpr std::uint16_t kCheer = 36;     // facing us, both arms up
inline constexpr std::uint16_t kLookOut = 37;   // right hand over his eyes, looking right
inline constexpr std::uint16_t kEat = 38;       // facing us, a coconut at his mouth
inline constexpr std::uint16_t kKneel = 39;     // kneeling, right arm forward (scratching)
inline constexpr std::uint16_t kWalkFrameCount = 40;

// ---- The island. Spots 1..6 where he stands: feet positions relative to the island offset
// (the island picture is drawn at offset + (289, 279)). Spot 4 stands behind the palm trunk.
struct Point {
  int x;
  int y;
};
inline constexpr std::array<Point, 7> kSpotFeet = {
    {{0, 0}, {314, 318}, {356, 301}, {420, 318}, {474, 290}, {514, 306}, {548, 321}}};
// Top-left of a kFigureWidth x kFigureHeight frame at a spot in scene-script coordinates: scene
// scripts draw from the drawing origin, one pixel right of the island offset.
constexpr Point scene_figure_at(int spot) {
  return {kSpotFeet[static_cast<std::size_t>(spot)].x - 8 - 1,
          kSpotFeet[static_cast<std::size_t>(spot)].y - 31};
}

// ---- Sounds (WAVESFXn in the executable).
inline constexpr int kSoundSplash = 1;
inline constexpr int kSoundWhistle = 2;
inline constexpr int kSoundChime = 3;
inline constexpr int kSoundKnock = 4;
inline constexpr int kSoundTweet = 5;
inline constexpr int kSoundSnore = 6;
inline constexpr int kSoundBubble = 7;
inline constexpr int kSoundBonk = 8;
inline constexpr int kSoundFanfare = 25;  // the special scene's sound

// ---- The parts.
// ZEBOHUES.PAL, INTRO.SCR, OCEAN00.SCR to OCEAN02.SCR, NIGHT.SCR, BACKGRND.BMP, MRAFT.BMP,
// HOLIDAY.BMP and ZEBOWALK.BMP. `intro_note`, when given, is written on the introduction picture,
// wrapped to fit (line feeds start new lines).
std::vector<ArchiveResource> picture_resources(std::string_view intro_note = {});
std::vector<Frame> walk_frames();
// Walk paths, their headings and spots, the pose paths and the routes between all spots.
void add_walk_data(ExecutableSpec& executable);
// The sea-sprite frame lists (BACKGRND frames) of types 1 to 3.
std::array<std::vector<std::uint8_t>, 3> sea_sprite_lists();
std::vector<NamedSound> sounds();

struct Scenes {
  std::vector<ArchiveResource> resources;  // ADS and TTM scripts and their own pictures
  std::vector<CatalogRecord> catalog;
  std::vector<AdsNameRecord> ads_names;  // the second is ACTIVITY.ADS
};
Scenes scenes();

struct DemoData {
  ExecutableSpec executable;
  std::vector<ArchiveResource> resources;
};
DemoData demo_data(std::string_view intro_note = {});

struct DemoFiles {
  std::vector<std::uint8_t> executable;  // TOBELUND.SCR
  ArchiveFiles archive;                  // RESOURCE.MAP, RESOURCE.001
};
DemoFiles make_demo(std::string_view intro_note = {});

// The same as the three files' bytes, as the players read them from disk.
DataFiles demo_data_files(std::string_view intro_note = {});

}  // namespace ot::authoring::demo
