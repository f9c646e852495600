// SPDX-License-Identifier: GPL-3.0-or-later
// check: whether a folder holds data files the programs can play, read as they read them at
// start-up (an installer asks before it copies them).
#include <filesystem>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/startup.h"
#include "app/startup_resources.h"
#include "tool/common.h"

namespace ot::tool {

namespace fs = std::filesystem;

int check(std::string_view dir) {
  const std::vector<fs::path> candidates{fs::path(std::string(dir))};
  auto data = try_load_data(candidates);
  if (!data) return fail(data.error().error);
  // The tables, the palette, the sprite sheets and the title picture, with the defaults of the
  // settings: nothing is read from or written to a settings file, and no sound is opened.
  const auto startup = try_load_startup_resources(std::move(*data), Settings{}, {});
  if (!startup) return fail(startup.error());
  write_stdout("ok\n");
  return 0;
}

}  // namespace ot::tool
