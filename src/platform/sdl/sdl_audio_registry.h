// SPDX-License-Identifier: GPL-3.0-or-later
// The open audio devices by SDL's number, so that the event loop can tell a device that the
// system took it away.
#pragma once

#include <cstdint>

namespace ot::platform {

void report_audio_device_removed(std::uint32_t sdl_device);

}  // namespace ot::platform
