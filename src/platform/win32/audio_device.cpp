// SPDX-License-Identifier: GPL-3.0-or-later
// The default audio output through WASAPI in shared mode: a thread of our own opens the
// endpoint, then wakes on the device's event and fills what the device has room for.
#include <windows.h>
// after windows.h
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ot::platform {

namespace {

// Builds the step's description followed by the HRESULT as eight hex digits. A long description is
// cut at the 96-byte buffer, since snprintf stops at its size.
std::string hresult_text(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (0x%08lx)", what, static_cast<unsigned long>(hr));
  return text;
}

// Releases the COM pointer if one is held and nulls it, so a second call, or a call on a pointer
// that a failed step never set, does nothing. The audio thread's cleanup relies on this, because
// setup can stop at any step.
template <class T>
void release(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// The wave sub-formats, {0000000N-0000-0010-8000-00AA00389B71}: N = 1 PCM, 3 float.
constexpr GUID wave_subformat(unsigned long n) {
  // Only the first field varies. The other ten bytes are the fixed tail given above, so
  // wave_subformat(3) is the float sub-format and wave_subformat(1) is PCM.
  return {n, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// What the audio thread hands back through the promise once the stream has started: the mix
// format's sample rate and channel count.
struct Opened {
  int rate = 0;
  int channels = 0;
};

}  // namespace

// Shared by the AudioDevice and its thread, which reads callbacks and stop for its whole life. The
// destructor joins the thread before this state is freed. rate and channels are filled in by
// open_default after the thread reports them.
struct AudioDeviceState {
  AudioCallbacks callbacks;
  HANDLE stop = nullptr;
  std::thread thread;
  int rate = 0;
  int channels = 0;
};

namespace {

// Each setup step runs only while failure is still empty, so the message of the first failing step
// is the one reported. The promise is set once on either path, and only after success does the
// fill loop run until stop is signalled. Cleanup at the end releases whatever was obtained.
void audio_thread(AudioDeviceState* state, std::promise<std::expected<Opened, std::string>> ready) {
  // The CoUninitialize at the end is paired with this call only when it succeeded.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  WAVEFORMATEX* format = nullptr;
  HANDLE wake = nullptr;
  std::string failure;
  bool is_float = false;
  UINT32 frames = 0;

  HRESULT hr =
      CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                       __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
  if (FAILED(hr)) failure = hresult_text("creating the device enumerator", hr);
  if (failure.empty()) {
    hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    if (FAILED(hr)) failure = hresult_text("finding the default audio output", hr);
  }
  if (failure.empty()) {
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                          reinterpret_cast<void**>(&client));
    if (FAILED(hr)) failure = hresult_text("activating the audio output", hr);
  }
  if (failure.empty()) {
    hr = client->GetMixFormat(&format);
    if (FAILED(hr)) failure = hresult_text("reading the audio format", hr);
  }
  // The mix format may be plain or extensible, so the tag is checked and, for the extensible tag,
  // the sub-format GUID as well. Only 32-bit float and 16-bit integer are accepted, because the
  // fill loop writes only those two.
  if (failure.empty()) {
    // This cast is only read when wFormatTag is WAVE_FORMAT_EXTENSIBLE, because of the && ordering
    // below.
    const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
    is_float =
        format->wBitsPerSample == 32 && (format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
                                         (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                                          IsEqualGUID(extensible->SubFormat, wave_subformat(3))));
    const bool is_pcm16 =
        format->wBitsPerSample == 16 && (format->wFormatTag == WAVE_FORMAT_PCM ||
                                         (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                                          IsEqualGUID(extensible->SubFormat, wave_subformat(1))));
    if (!is_float && !is_pcm16) failure = "the audio output takes neither float nor 16-bit samples";
  }
  if (failure.empty()) {
    // 40 ms of buffer, refilled whenever the device signals room.
    hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 400000, 0,
                            format, nullptr);
    if (FAILED(hr)) failure = hresult_text("opening the audio output", hr);
  }
  if (failure.empty()) {
    // Auto-reset (second argument FALSE), so each signal from the device releases one wait.
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hr = client->SetEventHandle(wake);
    // frames is the size of the whole buffer, the ceiling that the queued padding is subtracted
    // from below.
    if (SUCCEEDED(hr)) hr = client->GetBufferSize(&frames);
    if (SUCCEEDED(hr)) {
      hr = client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render));
    }
    if (SUCCEEDED(hr)) hr = client->Start();
    if (FAILED(hr)) failure = hresult_text("starting the audio output", hr);
  }
  if (!failure.empty()) {
    // open_default is blocked on this future, so it must be set on both paths before anything
    // else.
    ready.set_value(std::unexpected(failure));
  } else {
    const int channels = format->nChannels;
    ready.set_value(Opened{static_cast<int>(format->nSamplesPerSec), channels});
    std::vector<float> samples;
    // stop comes first, so WAIT_OBJECT_0 means stop; if both objects are signalled, the lower
    // index wins. The 2000 ms timeout falls through to a fill, so a fill is tried at least every
    // two seconds even without a signal.
    const HANDLE waits[2] = {state->stop, wake};
    bool broken = false;
    for (;;) {
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 2000);
      if (woke == WAIT_OBJECT_0) break;
      // Once broken, the client is not touched again and the loop only waits for stop, so the
      // error is reported once.
      if (broken) continue;
      UINT32 padding = 0;
      hr = client->GetCurrentPadding(&padding);
      BYTE* data = nullptr;
      // padding is what is still queued to play. For example, a 1920-frame buffer with 1440 frames
      // queued leaves room for 480.
      const UINT32 room = frames - padding;
      if (SUCCEEDED(hr) && room > 0) hr = render->GetBuffer(room, &data);
      if (SUCCEEDED(hr) && room > 0) {
        // The callback gets room × channels interleaved samples; for example, 480 stereo frames
        // give 960 floats. The vector is reused across wakes and keeps its capacity.
        samples.resize(std::size_t(room) * std::size_t(channels));
        state->callbacks.fill(samples);
        if (is_float) {
          std::memcpy(data, samples.data(), samples.size() * sizeof(float));
        } else {
          auto* out = reinterpret_cast<std::int16_t*>(data);
          for (std::size_t i = 0; i < samples.size(); ++i) {
            // Clamping before the cast keeps overshoot from wrapping. For example, 1.2 becomes
            // 32767, and -0.5 gives -16383.5, which lround makes -16384.
            const float v = std::clamp(samples[i], -1.0f, 1.0f);
            out[i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
          }
        }
        // Releases exactly the frames obtained, with no flags, so every frame written is played.
        hr = render->ReleaseBuffer(room, 0);
      }
      if (FAILED(hr)) {
        // Reported once; the sound player replaces the output at its next request.
        broken = true;
        if (state->callbacks.error) {
          state->callbacks.error(hr == AUDCLNT_E_DEVICE_INVALIDATED ? AudioErrorKind::DeviceLost
                                                                    : AudioErrorKind::Other,
                                 hresult_text("playing", hr));
        }
      }
    }
    // Reached only when the stream started; the failure path skips Stop.
    client->Stop();
  }
  release(render);
  release(client);
  release(device);
  release(enumerator);
  // GetMixFormat allocated the format in COM task memory, hence CoTaskMemFree rather than delete.
  if (format != nullptr) CoTaskMemFree(format);
  if (wake != nullptr) CloseHandle(wake);
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

// Private; only open_default constructs it, after the thread has reported success.
AudioDevice::AudioDevice(std::unique_ptr<AudioDeviceState> state) : state_(std::move(state)) {}

// Sets the manual-reset stop event, then joins, so the thread has released its COM objects before
// the handle is closed and the state freed.
AudioDevice::~AudioDevice() {
  SetEvent(state_->stop);
  if (state_->thread.joinable()) state_->thread.join();
  CloseHandle(state_->stop);
}

std::expected<std::unique_ptr<AudioDevice>, std::string> AudioDevice::open_default(
    AudioCallbacks callbacks) {
  auto state = std::make_unique<AudioDeviceState>();
  state->callbacks = std::move(callbacks);
  // Manual-reset (TRUE), so once set it stays signalled for every later wait of the thread.
  state->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state->stop == nullptr) return std::unexpected(std::string("cannot create an event"));
  std::promise<std::expected<Opened, std::string>> ready;
  auto opened = ready.get_future();
  state->thread = std::thread(audio_thread, state.get(), std::move(ready));
  // Blocks until the thread has started the stream or failed. On failure the thread only cleans up
  // and returns, so the join below is short.
  auto result = opened.get();
  if (!result) {
    state->thread.join();
    CloseHandle(state->stop);
    return std::unexpected(std::move(result.error()));
  }
  state->rate = result->rate;
  state->channels = result->channels;
  // Moving the unique_ptr keeps the same object, so the state.get() pointer the thread holds stays
  // valid.
  return std::unique_ptr<AudioDevice>(new AudioDevice(std::move(state)));
}

int AudioDevice::rate() const {
  return state_->rate;
}
int AudioDevice::channels() const {
  return state_->channels;
}

}  // namespace ot::platform
