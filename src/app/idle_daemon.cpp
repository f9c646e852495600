// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/idle_daemon.h"

#include <cstdint>

#include "app/messages.h"

namespace ot {

namespace {

// A stop signal and a show's end cut a wait short; this only bounds a wait that one was missed.
constexpr std::chrono::milliseconds kTurn{1000};

}  // namespace

int run_idle_daemon(platform::IdleSource& source, const IdleShow& show,
                    const std::function<bool()>& stop_requested) {
  bool idle = false;
  bool showing = false;
  bool wait_for_input = false;
  while (!stop_requested()) {
    if (showing) {
      if (const std::optional<int> status = show.ended()) {
        showing = false;
        // Ended while still idle as far as the source knows: by input it has not told yet, or by
        // a failure. Either way the next show waits for the next idle period.
        wait_for_input = idle;
        if (*status != 0) print_warning("the show ended with status " + std::to_string(*status));
      }
    }
    const auto change = source.wait(kTurn);
    if (!change) {
      print_error("the idle source is lost: " + change.error());
      if (showing) show.stop();
      return 1;
    }
    if (*change == platform::IdleChange::Idle) idle = true;
    if (*change == platform::IdleChange::Active) {
      idle = false;
      wait_for_input = false;
    }
    if (idle && !showing && !wait_for_input) {
      if (auto started = show.start(); !started) {
        print_error(started.error());
        return 1;
      }
      showing = true;
    }
  }
  if (showing) show.stop();
  return 0;
}

}  // namespace ot
