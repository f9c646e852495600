#include "authoring/demo/demo.h"

namespace ot::authoring::demo {

DemoData demo_data() {
  DemoData d;
  Scenes s = scenes();
  d.executable.catalog = std::move(s.catalog);
  d.executable.ads_names = std::move(s.ads_names);
  add_walk_data(d.executable);
  d.executable.sea_sprites = sea_sprite_lists();
  // The generator's starting state: our own words, spread by a small LCG.
  std::uint16_t x = 0x0D1E;
  for (std::uint16_t& word : d.executable.generator_words) {
    x = static_cast<std::uint16_t>(x * 31421u + 6927u);
    word = x;
  }
  d.executable.generator_positions = {0x0118, 0x0137};
  d.executable.sounds = sounds();
  d.resources = picture_resources();
  for (ArchiveResource& r : s.resources) d.resources.push_back(std::move(r));
  return d;
}

DemoFiles make_demo() {
  const DemoData d = demo_data();
  return {write_executable(d.executable).bytes, write_archive(d.resources)};
}

}  // namespace ot::authoring::demo
