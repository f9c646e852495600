// SPDX-License-Identifier: GPL-3.0-or-later
// A scene of fuzzed scripts: loaded from an archive (its first ADS resource by name), then
// 2,000 ticks of ADS and TTM passes on real layers, the scene clock going on as in the player.
#include "engine/scene.h"
#include "assets/archive.h"
#include "assets/images.h"
#include "engine/ads.h"
#include "engine/ttm.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ot::fuzz::kMaxInput) return -1;
  const auto parts = ot::fuzz::split({data, size}, 2);  // RESOURCE.MAP, RESOURCE.001
  auto archive = ot::open_archive(parts[0], ot::fuzz::copy(parts[1]));
  if (!archive) return 0;
  std::string name;
  for (const auto& [resource, entry] : archive->index) {
    if (resource.ends_with(".ADS")) {
      name = resource;
      break;
    }
  }
  if (name.empty()) return 0;
  auto scene = ot::load_scene(*archive, 1, name);
  if (!scene) return 0;

  static ot::Layers layers;  // reused: their size is fixed, their content anything
  std::array<std::uint16_t, 56> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(i * 7919);
  ot::RandomGenerator rng(words, 0, 31);
  auto walk = ot::load_sprite_sheet(*archive, "ZEBOWALK.BMP");
  std::vector<std::int32_t> sounds;
  ot::TtmContext context{*scene,
                         layers.frame,
                         layers.background,
                         layers.shown,
                         ot::DrawOrigin{size % 300 == 0 ? -40 : 130, 20},
                         rng,
                         *archive,
                         walk ? std::make_shared<const ot::SpriteSheet>(std::move(*walk)) : nullptr,
                         sounds,
                         [](std::string_view) {}};
  // Start the sections the way plan entries do: the first, then each in turn.
  std::uint32_t clock = 0;
  for (int tick = 0; tick < 2000; ++tick) {
    if (tick % 250 == 0 && !scene->sections.empty()) {
      const auto& section =
          scene->sections[static_cast<std::size_t>(tick / 250) % scene->sections.size()];
      ot::start_section(*scene, section.number);
    }
    clock += tick % 4 == 0 ? 3 : 4;
    layers.frame.copy_from(layers.background);
    ot::run_ads_pass(*scene, clock, rng);
    ot::run_ttm_pass(context);
    layers.frame.swap(layers.shown);
    sounds.clear();
  }
  return 0;
}
