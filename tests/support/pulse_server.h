// SPDX-License-Identifier: GPL-3.0-or-later
// A PulseAudio daemon of the test's own, with no sound card: its default sink is a null sink
// whose monitor can be recorded, so a test can hear what a program played.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot::test {

class PulseServer {
 public:
  static bool installed();

  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool ok() const { return ok_; }
  std::string failure() const { return failure_; }

  // A client of this daemon only (no other server, no autospawn, no user's configuration), and
  // SDL on its PulseAudio driver.
  void reach(RunOptions& options) const;

  // Records the sink's monitor as 16-bit stereo at 44,100 a second while it lives.
  class Recording {
   public:
    explicit Recording(const PulseServer& server);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    bool running() { return parec_->running(); }
    // The samples recorded so far, channels interleaved.
    std::vector<std::int16_t> samples() const;

   private:
    TempDir dir_;
    std::unique_ptr<RunningProgram> parec_;
  };

 private:
  TempDir home_;
  std::unique_ptr<RunningProgram> daemon_;
  std::string failure_;
  bool ok_ = false;
};

}  // namespace ot::test
