// SPDX-License-Identifier: GPL-3.0-or-later
// The screensaver program installed in a folder of its own, with a private runtime folder (its
// lock) and an empty per-user data home, for the tests that run it.
#pragma once

#include <filesystem>

#include "authoring/demo/demo.h"
#include "support/demo_data.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace ot {

struct Saver {
  test::TempDir dir;
  test::TempDir runtime;    // where the single-instance lock lives
  test::TempDir data_home;  // an empty per-user data home
  std::filesystem::path saver = test::install_program(OT_SAVER_PATH, dir.path());

  void write_demo() {
    const authoring::demo::DemoFiles files = authoring::demo::make_demo();
    test::write_file(dir / "TOBELUND.SCR", files.executable);
    test::write_file(dir / "RESOURCE.MAP", files.archive.map);
    test::write_file(dir / "RESOURCE.001", files.archive.data);
  }
  test::RunOptions options(const test::XServer* x = nullptr) const {
    test::RunOptions o;
    o.env = {{"SDL_AUDIODRIVER", "dummy"},
             {"XDG_RUNTIME_DIR", runtime.path().string()},
             {"XDG_DATA_HOME", data_home.path().string()}};
    if (x != nullptr) {
      o.env["DISPLAY"] = x->display();
      o.env["SDL_VIDEODRIVER"] = "x11";
    } else {
      o.env["SDL_VIDEODRIVER"] = "dummy";
    }
    return o;
  }
};

}  // namespace ot
