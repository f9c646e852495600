// SPDX-License-Identifier: GPL-3.0-or-later
// The three image loaders on one resource of fuzzed chunks.
#include "assets/images.h"
#include "authoring/archive_writer.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ot::fuzz::kMaxInput) return -1;
  // The input is the resource's chunk stream, filed under a name of each kind.
  const std::vector<std::uint8_t> body(data, data + size);
  const std::vector<ot::authoring::ArchiveResource> resources{
      {"A.PAL", body}, {"A.BMP", body}, {"A.SCR", body}};
  const auto files = ot::authoring::write_archive(resources);
  auto archive = ot::open_archive(files.map, files.data);
  if (!archive) return 0;
  static_cast<void>(ot::load_palette(*archive, "A.PAL"));
  static_cast<void>(ot::load_sprite_sheet(*archive, "A.BMP"));
  static_cast<void>(ot::load_screen_image(*archive, "A.SCR"));
  return 0;
}
