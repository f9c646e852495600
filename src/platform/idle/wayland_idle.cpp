// SPDX-License-Identifier: GPL-3.0-or-later
// Idleness from the Wayland compositor (ext-idle-notify-v1).
#include "platform/idle.h"

namespace ot::platform {

std::expected<std::unique_ptr<IdleSource>, NoIdleSource> open_wayland_idle(
    std::chrono::milliseconds) {
  return std::unexpected(NoIdleSource{false, "ext-idle-notify-v1 is not supported yet"});
}

}  // namespace ot::platform
