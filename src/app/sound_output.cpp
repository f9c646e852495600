// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sound_output.h"

#include <utility>

#include "app/messages.h"
#include "platform/platform.h"

namespace ot {

audio::DeviceOpener system_audio_device() {
  // Each call of the returned opener opens the default device again, with the callbacks it is
  // given.
  return [](audio::DeviceCallbacks callbacks) -> std::expected<audio::OpenDevice, std::string> {
    platform::AudioCallbacks device;
    device.fill = std::move(callbacks.fill);
    // Underrun and overrun are translated one to one. Any other platform kind reaches the audio
    // side as Other.
    device.error = [error = std::move(callbacks.error)](platform::AudioErrorKind kind,
                                                        std::string_view text) {
      switch (kind) {
        case platform::AudioErrorKind::Underrun:
          return error(audio::StreamErrorKind::Underrun, text);
        case platform::AudioErrorKind::Overrun:
          return error(audio::StreamErrorKind::Overrun, text);
        default:
          return error(audio::StreamErrorKind::Other, text);
      }
    };
    auto opened = platform::AudioDevice::open_default(std::move(device));
    if (!opened) return std::unexpected(std::move(opened.error()));
    // Rate and channel count are read while *opened still holds the device, before it is moved
    // into the shared pointer.
    const int rate = (*opened)->rate();
    const int channels = (*opened)->channels();
    return audio::OpenDevice{std::shared_ptr<platform::AudioDevice>(std::move(*opened)), rate,
                             channels};
  };
}

std::optional<audio::SoundPlayer> open_sound_output(const ExecutableTables& tables, bool soft,
                                                    audio::DeviceOpener opener) {
  auto player = audio::SoundPlayer::open(tables.sounds, soft, std::move(opener), print_line);
  // A failure leaves the run without sound rather than ending it, and the reason is printed once
  // here.
  if (!player) {
    print_warning("audio disabled: " + player.error());
    return std::nullopt;
  }
  return std::move(*player);
}

}  // namespace ot
