// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland compositor (weston) for tests of real Wayland windows. It draws its outputs into
// windows of a virtual X screen, side by side, so grabs of that screen show what its clients
// drew and xdotool's pointer and keys reach them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace ot::test {

class WaylandServer {
 public:
  // `outputs` outputs of width x height each, output k at (k * width, 0) of the X screen.
  WaylandServer(int width, int height, int outputs = 1);
  ~WaylandServer();
  WaylandServer(const WaylandServer&) = delete;
  WaylandServer& operator=(const WaylandServer&) = delete;

  bool ok() const { return ok_; }
  // Why it did not come up, with the compositor's own words.
  std::string failure() const;

  const XServer& x() const { return x_; }
  // A client of this compositor only: its socket and runtime directory, no X display, SDL on
  // its Wayland driver. The runtime directory is private to the test (the saver's lock too).
  void reach(RunOptions& options) const;
  const std::filesystem::path& runtime_directory() const { return runtime_.path(); }
  // The pointer over the compositor's first output, where its keys go too.
  bool point_at(int x, int y) const;

 private:
  XServer x_;
  TempDir runtime_;
  std::unique_ptr<RunningProgram> weston_;
  std::string failure_;
  bool ok_ = false;
};

}  // namespace ot::test
