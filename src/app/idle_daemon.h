// SPDX-License-Identifier: GPL-3.0-or-later
// The saver's --idle: it waits in the background and starts the full-screen show when the user
// has been idle long enough, as often as that happens.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "std_expected.h"

#include "platform/idle.h"

namespace ot {

// The show, run as a process of its own: started, asked whether it has ended, stopped.
struct IdleShow {
  std::function<std::expected<void, std::string>()> start;
  std::function<std::optional<int>()> ended;  // its exit status once it has ended
  std::function<void()> stop;
};

// Runs until `stop_requested` says so (or the source is lost: status 1; a show that cannot be
// started: status 1). A show starts at each Idle unless one runs; after a show the next one
// waits for the user's next input and idle period, so a show that ends at once is not started
// again and again.
int run_idle_daemon(platform::IdleSource& source, const IdleShow& show,
                    const std::function<bool()>& stop_requested);

}  // namespace ot
