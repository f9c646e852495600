// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/demo/demo.h"

namespace ot::authoring::demo {

// Builds the executable's tables from the scenes, walk data, sea sprites, generator words and
// sounds, then the archive list, with the pictures first and the scene scripts after them.
DemoData demo_data(std::string_view intro_note) {
  DemoData d;
  Scenes s = scenes();
  d.executable.catalog = std::move(s.catalog);
  d.executable.ads_names = std::move(s.ads_names);
  add_walk_data(d.executable);
  d.executable.sea_sprites = sea_sprite_lists();
  // The generator's starting state: our own words, spread by a small LCG.
  std::uint16_t x = 0x0D1E;
  // A 16-bit LCG from a fixed seed, x = x * 31421 + 6927 mod 65536, fills the words in order, so
  // every run gives the same bytes.
  for (std::uint16_t& word : d.executable.generator_words) {
    x = static_cast<std::uint16_t>(x * 31421u + 6927u);
    word = x;
  }
  d.executable.generator_positions = {0x0118, 0x0137};
  d.executable.sounds = sounds();
  d.resources = picture_resources(intro_note);
  for (ArchiveResource& r : s.resources) d.resources.push_back(std::move(r));
  return d;
}

DemoFiles make_demo(std::string_view intro_note) {
  const DemoData d = demo_data(intro_note);
  return {write_executable(d.executable).bytes, write_archive(d.resources)};
}

// Returns the same bytes as make_demo, with the archive split into its map and data files.
DataFiles demo_data_files(std::string_view intro_note) {
  DemoFiles demo = make_demo(intro_note);
  return {std::move(demo.executable), std::move(demo.archive.map), std::move(demo.archive.data)};
}

}  // namespace ot::authoring::demo
