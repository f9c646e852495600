// SPDX-License-Identifier: GPL-3.0-or-later
// The sound player on the system's default audio device.
#pragma once

#include <optional>

#include "assets/exe.h"
#include "audio/sound.h"

namespace ot {

audio::DeviceOpener system_audio_device();

// Opens the output (plain or soft); on failure prints "warning: audio disabled: {}" and gives
// none, and the run goes on without sound.
std::optional<audio::SoundPlayer> open_sound_output(const ExecutableTables& tables, bool soft,
                                                    audio::DeviceOpener opener);

}  // namespace ot
