// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device on a page: Web Audio pulls our mixer's samples through a script processor
// node, on the page's one thread. Browsers start an audio context only after the user's first
// click or key, so until then the samples are taken on a timer and dropped: the mixer's voices
// run in time as they would be heard, and a sound started before the click is not saved up.
#include <emscripten.h>

#include <utility>
#include <vector>

#include "platform/platform.h"

// The browser's side, in platform_web.js.
extern "C" {
int web_audio_open(int block_frames);
void web_audio_close();
}

namespace ot::platform {

struct AudioDeviceState {
  AudioCallbacks callbacks;
  int rate = 0;
  std::vector<float> samples;
};

namespace {

constexpr int kChannels = 2;
constexpr int kBlockFrames = 2048;

// The open device: there is one at a time.
AudioDeviceState* g_device = nullptr;

}  // namespace

AudioDevice::AudioDevice(std::unique_ptr<AudioDeviceState> state) : state_(std::move(state)) {}

AudioDevice::~AudioDevice() {
  if (g_device == state_.get()) {
    web_audio_close();
    g_device = nullptr;
  }
}

std::expected<std::unique_ptr<AudioDevice>, std::string> AudioDevice::open_default(
    AudioCallbacks callbacks) {
  if (g_device != nullptr) return std::unexpected(std::string("the page's audio is in use"));
  const int rate = web_audio_open(kBlockFrames);
  if (rate <= 0) return std::unexpected(std::string("this browser has no Web Audio"));
  auto state = std::make_unique<AudioDeviceState>();
  state->callbacks = std::move(callbacks);
  state->rate = rate;
  g_device = state.get();
  return std::unique_ptr<AudioDevice>(new AudioDevice(std::move(state)));
}

int AudioDevice::rate() const {
  return state_->rate;
}

int AudioDevice::channels() const {
  return kChannels;
}

}  // namespace ot::platform

extern "C" {

// Web Audio asks for `frames` frames: the address of as many interleaved stereo samples, or
// none without an open device.
EMSCRIPTEN_KEEPALIVE float* ot_web_audio_fill(int frames) {
  ot::platform::AudioDeviceState* device = ot::platform::g_device;
  if (device == nullptr || frames <= 0) return nullptr;
  device->samples.assign(static_cast<std::size_t>(frames) * ot::platform::kChannels, 0.0f);
  if (device->callbacks.fill) device->callbacks.fill(device->samples);
  return device->samples.data();
}

}  // extern "C"
