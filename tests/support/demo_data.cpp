// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/demo_data.h"

#include "assets/archive.h"
#include "authoring/demo/demo.h"
#include "present/present.h"
#include "support/temp_dir.h"

namespace ot::test {

// After writing the demo's three files, the same archive bytes are opened again in memory, so the
// expected palette and intro come from exactly the data the player reads.
DemoPictures write_demo(const std::filesystem::path& dir) {
  const authoring::demo::DemoFiles files = authoring::demo::make_demo();
  write_file(dir / "TOBELUND.SCR", files.executable);
  write_file(dir / "RESOURCE.MAP", files.archive.map);
  write_file(dir / "RESOURCE.001", files.archive.data);
  // Each value() throws if the archive, palette or screen fails to load, which fails the calling
  // test at once.
  const ResourceArchive archive = open_archive(files.archive.map, files.archive.data).value();
  DemoPictures pictures;
  pictures.palette = load_palette(archive, "ZEBOHUES.PAL").value();
  pictures.intro =
      to_colour(load_screen_image(archive, "INTRO.SCR").value().pixels, pictures.palette, false);
  return pictures;
}

}  // namespace ot::test
