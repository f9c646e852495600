// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/data_set.h"

#include <algorithm>
#include <string_view>

#include "authoring/script_assembler.h"
#include "support/temp_dir.h"

namespace ot::test {

namespace {

// Each pixel gets (i / 3 + seed + i % width) % 16, so every value is an index into the 16
// test-palette colours, and a different seed shifts the whole pattern. For width 12 and seed 1,
// pixel 13 gives (4 + 1 + 1) % 16 = 6.
authoring::Frame pattern(std::uint16_t width, std::uint16_t height, unsigned seed) {
  authoring::Frame f{width, height, {}};
  f.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    f.pixels[i] = static_cast<std::uint8_t>((i / 3 + seed + i % width) % 16);
  }
  return f;
}

// The seeds count up from 1 across the frames, so two frames of the same size still carry
// different pixels.
authoring::ArchiveResource sheet(std::string name,
                                 std::initializer_list<std::pair<int, int>> sizes) {
  std::vector<authoring::Frame> frames;
  unsigned seed = 1;
  for (auto [w, h] : sizes)
    frames.push_back(pattern(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), seed++));
  return {std::move(name), authoring::bitmap_resource(frames)};
}

// Two animations and a scene that plays them, in the script text form.
constexpr std::string_view kStrollTtm = R"(
  pages 3
  tag 1
  select_slot 0
  load_bitmap "ZEBOWALK.BMP"
  delay 5
  blit 100 200 0 0
  sound 2
  end_page
  blit 104 200 1 0
  end_page
  tag 2
  colours 4 9
  box 10 10 30 20
  random_delay 3 8
  end_animation
  end_page
)";

constexpr std::string_view kSplashTtm = R"(
  tag 1
  clip 0 0 319 199
  select_slot 1
  load_bitmap "MRAFT.BMP"
  blit_mirrored 40 50 1 1
  delay 8
  end_page
  mark 7
  line 0 0 50 20
  sound 5
  jump 7
  end_page
  free_bitmap
  end_animation
  end_page
)";

constexpr std::string_view kCoveAds = R"(
  res 1 "STROLL.TTM"
  res 2 "SPLASH.TTM"

  section 1
    play 1 1 0 1
    later_passes
    if_finished 1 1
      play 1 2 2 1
    end_if
    end

  section 2
    random
      play 2 1 -30 2
      nothing 1
    end_random
    draw_last 1 1 0
    end
)";

// Each section plays one animation of one of the two scripts, so the catalog entries folded onto
// these sections below can all be played.
constexpr std::string_view kActivityAds = R"(
  res 1 "STROLL.TTM"
  res 2 "SPLASH.TTM"

  section 1
    play 2 1 0 1
    later_passes
    end

  section 2
    play 1 1 2 1
    later_passes
    end
)";

}  // namespace

DataSet show_data_set() {
  DataSet set;
  // The default three-frame sheet is dropped before the 50-frame one is added, so the archive
  // holds only one resource of that name.
  set.without("BACKGRND.BMP");
  std::vector<std::pair<int, int>> sizes;
  // Sizes cycle through widths 8 to 38 and heights 4 to 16; for k = 9 the frame is 8 + 2 * 5 = 18
  // wide and 4 + 4 * 3 = 16 high.
  for (int k = 0; k < 50; ++k) sizes.emplace_back(8 + k % 7 * 5, 4 + k % 5 * 3);
  sizes[0] = {110, 40};   // the island
  sizes[12] = {40, 30};   // the palm's crown
  sizes[13] = {10, 120};  // its trunk, which the character passes behind
  std::vector<authoring::Frame> frames;
  unsigned seed = 3;
  for (auto [w, h] : sizes)
    frames.push_back(pattern(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), seed++));
  set.resources.push_back({"BACKGRND.BMP", authoring::bitmap_resource(frames)});
  for (int n = 0; n < 3; ++n) {
    set.resources.push_back({"OCEAN0" + std::to_string(n) + ".SCR",
                             authoring::screen_resource(pattern(640, 480, 20u + unsigned(n)))});
  }
  set.resources.push_back({"NIGHT.SCR", authoring::screen_resource(pattern(640, 480, 30))});
  set.resources.push_back(
      {"ACTIVITY.ADS", authoring::ads_resource(authoring::assemble_ads(kActivityAds).value())});

  // The default catalog's entries played by our two scenes, and a filler without the island.
  for (authoring::CatalogRecord& r : set.executable.catalog) {
    // Records with ads_number 0xFF keep it. Every other record is folded onto scene 1 or 2 and
    // section 1 or 2: ads_number 4 with section 3 becomes scene 1, section 2.
    if (r.ads_number == 0xFF) continue;
    r.ads_number = static_cast<std::uint8_t>(1 + r.ads_number % 2);
    r.section = static_cast<std::uint8_t>(1 + r.section % 2);
  }
  set.executable.catalog.push_back({{10, 0, 0, 0, 0, 20, 0, 16, 0, 0x2 | 0x2000, 2, 2}});
  // The folding above yields only numbers 1 and 2, so every remapped record names a scene in the
  // archive: COVE.ADS from the constructor, ACTIVITY.ADS added above.
  set.executable.ads_names = {{1, "COVE.ADS"}, {2, "ACTIVITY.ADS"}};
  return set;
}

// Entry 0 and entries 16 to 255 stay black. Entries 1 to 15 stay within 6 bits: for i = 7 they are
// {28, 42, 13}, since 77 % 64 = 13.
std::vector<std::array<std::uint8_t, 3>> test_palette() {
  std::vector<std::array<std::uint8_t, 3>> entries(256, {0, 0, 0});
  for (std::uint8_t i = 1; i < 16; ++i) {
    entries[i] = {static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(63 - i * 3),
                  static_cast<std::uint8_t>((i * 11) % 64)};
  }
  return entries;
}

// The scripts are assembled with value(), so a script that fails to assemble throws here instead
// of yielding an empty resource.
DataSet::DataSet() {
  resources.push_back({"ZEBOHUES.PAL", authoring::palette_resource(test_palette())});
  resources.push_back(sheet("ZEBOWALK.BMP", {{12, 20}, {13, 21}, {11, 19}}));
  resources.push_back(sheet("BACKGRND.BMP", {{60, 30}, {9, 4}, {7, 5}}));
  resources.push_back(sheet("MRAFT.BMP", {{20, 8}, {22, 9}}));
  resources.push_back(sheet("HOLIDAY.BMP", {{16, 16}}));
  resources.push_back({"INTRO.SCR", authoring::screen_resource(pattern(320, 200, 5))});
  resources.push_back(
      {"STROLL.TTM", authoring::ttm_resource(authoring::assemble_ttm(kStrollTtm).value())});
  resources.push_back(
      {"SPLASH.TTM", authoring::ttm_resource(authoring::assemble_ttm(kSplashTtm).value())});
  resources.push_back(
      {"COVE.ADS", authoring::ads_resource(authoring::assemble_ads(kCoveAds).value())});
}

// Removes every resource whose name matches exactly; the comparison is case-sensitive. Returns the
// set itself so that calls can be chained.
DataSet& DataSet::without(const std::string& name) {
  std::erase_if(resources, [&](const authoring::ArchiveResource& r) { return r.name == name; });
  return *this;
}

authoring::ArchiveFiles DataSet::archive() const {
  return authoring::write_archive(resources);
}

// The archive is built once, and its map and data are written beside the executable, under the
// names the programs open.
void write_data_set(const std::filesystem::path& dir, const DataSet& set) {
  const auto files = set.archive();
  write_file(dir / "TOBELUND.SCR", authoring::write_executable(set.executable).bytes);
  write_file(dir / "RESOURCE.MAP", files.map);
  write_file(dir / "RESOURCE.001", files.data);
}

}  // namespace ot::test
