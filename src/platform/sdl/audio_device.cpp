// SPDX-License-Identifier: GPL-3.0-or-later
// The default audio output through SDL2: SDL's audio thread pulls float samples from us.
#include <SDL.h>
#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/sdl/sdl_audio_registry.h"

namespace ot::platform {

struct AudioDeviceState {
  AudioCallbacks callbacks;
  SDL_AudioDeviceID id = 0;
  int rate = 0;
  int channels = 0;
};

namespace {

std::mutex registry_mutex;
std::map<std::uint32_t, AudioDeviceState*> registry;

void fill_callback(void* user, Uint8* stream, int length) {
  auto* state = static_cast<AudioDeviceState*>(user);
  const std::span<float> samples(reinterpret_cast<float*>(stream),
                                 static_cast<std::size_t>(length) / sizeof(float));
  state->callbacks.fill(samples);
}

#if defined(__linux__)
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA writes its own lines to standard error when there is no sound card; our one warning says
// it. SDL loads the library itself, by the same name, so a handler set here is the one it uses.
void silence_alsa() {
#if defined(__linux__)
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return false;  // kept open: the handler must outlive SDL's use of it
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set == nullptr) return false;
    set(ignore_alsa_error);
    return true;
  }();
  static_cast<void>(done);
#endif
}

// SDL's audio system, started with the first device and kept until the program ends: a device
// closed for silence is opened again soon, and starting the system anew each time (a connection
// to the sound server, its devices listed again) would cost more than the device itself.
bool start_audio_system() {
  struct Held {
    bool started = false;
    ~Held() {
      if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  };
  static Held held;
  if (!held.started) held.started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return held.started;
}

}  // namespace

void report_audio_device_removed(std::uint32_t sdl_device) {
  AudioDeviceState* state = nullptr;
  {
    const std::lock_guard lock(registry_mutex);
    const auto it = registry.find(sdl_device);
    if (it != registry.end()) state = it->second;
  }
  // Only the main thread closes devices, and this runs on it: the state stays valid here.
  if (state != nullptr && state->callbacks.error) {
    state->callbacks.error(AudioErrorKind::DeviceLost, "the audio device was removed");
  }
}

AudioDevice::AudioDevice(std::unique_ptr<AudioDeviceState> state) : state_(std::move(state)) {}

AudioDevice::~AudioDevice() {
  {
    const std::lock_guard lock(registry_mutex);
    registry.erase(state_->id);
  }
  SDL_CloseAudioDevice(state_->id);  // waits for the audio thread to end
}

std::expected<std::unique_ptr<AudioDevice>, std::string> AudioDevice::open_default(
    AudioCallbacks callbacks) {
  silence_alsa();
  if (!start_audio_system()) return std::unexpected(std::string(SDL_GetError()));
  auto state = std::make_unique<AudioDeviceState>();
  state->callbacks = std::move(callbacks);

  SDL_AudioSpec want{};
  SDL_AudioSpec defaults{};
  char* name = nullptr;
  if (SDL_GetDefaultAudioInfo(&name, &defaults, 0) == 0 && defaults.freq > 0 &&
      defaults.channels > 0) {
    want.freq = defaults.freq;
    want.channels = defaults.channels;
  } else {
    want.freq = 44100;
    want.channels = 2;
  }
  SDL_free(name);
  want.format = AUDIO_F32SYS;
  // Frames per fill. 2,048 is 46 ms at 44,100 a second, about one step of the show, and the
  // audio thread wakes half as often as with 1,024. SDL's PulseAudio driver keeps just one fill
  // queued on the server and wakes for every quarter of it (about 117 times a second with
  // 2,048); there 4,096 halves that, and a sound is heard 85 to 93 ms after its picture, still
  // short of the lag by which a viewer notices sound behind a picture (about 0.12 s). SDL's
  // dummy driver is heard by nobody: there the fill only sets how often its thread wakes.
  const char* current = SDL_GetCurrentAudioDriver();
  const std::string_view driver(current != nullptr ? current : "");
  want.samples = driver == "dummy" ? 8192 : driver == "pulseaudio" ? 4096 : 2048;
  want.callback = fill_callback;
  want.userdata = state.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id == 0) {
    return std::unexpected(std::string(SDL_GetError()));
  }
  state->id = id;
  state->rate = have.freq;
  state->channels = have.channels;
  {
    const std::lock_guard lock(registry_mutex);
    registry[id] = state.get();
  }
  SDL_PauseAudioDevice(id, 0);
  return std::unique_ptr<AudioDevice>(new AudioDevice(std::move(state)));
}

int AudioDevice::rate() const {
  return state_->rate;
}
int AudioDevice::channels() const {
  return state_->channels;
}

}  // namespace ot::platform
