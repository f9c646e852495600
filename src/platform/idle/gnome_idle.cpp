// SPDX-License-Identifier: GPL-3.0-or-later
// Idleness from GNOME's idle monitor, inhibitions from its session manager.
#include "platform/idle.h"

namespace ot::platform {

std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_gnome_idle(
    std::chrono::milliseconds) {
  return std::unexpected(NoIdleSource{false, "org.gnome.Mutter.IdleMonitor is not supported yet"});
}

}  // namespace ot::platform
