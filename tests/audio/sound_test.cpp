// SPDX-License-Identifier: GPL-3.0-or-later
// Sound playback: the soft resampler, the soft stream's fades, our mixer, and the sound player's
// requests, errors and reopening, on a device of our own making.
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace ot::audio {
namespace {

Samples samples(std::vector<float> values) {
  return std::make_shared<const std::vector<float>>(std::move(values));
}

TEST(SoftResample, LengthsAndTheLowPass) {
  EXPECT_EQ(resample_soft(std::vector<float>(11025, 0.5f), 44100).size(), 44100u);
  EXPECT_EQ(resample_soft(std::vector<float>(3, 0.5f), 48000).size(), 14u);  // 13.06 up
  EXPECT_EQ(resample_soft(std::vector<float>(11025, 0.5f), 11025).size(), 11025u);

  // An impulse at the recording's own rate comes out as the filter's kernel: 0.6 at the centre,
  // symmetric, nothing beyond 13 samples. So even at the same rate the sound is filtered.
  std::vector<float> impulse(41, 0.0f);
  impulse[20] = 1.0f;
  const std::vector<float> out = resample_soft(impulse, 11025);
  ASSERT_EQ(out.size(), 41u);
  EXPECT_FLOAT_EQ(out[20], 0.6f);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(20 + k)], out[static_cast<std::size_t>(20 - k)])
        << k;
    const double x = 0.6 * k;
    constexpr double pi = std::numbers::pi;
    const double kernel =
        0.6 * std::sin(pi * x) / (pi * x) * std::sin(pi * x * 0.125) / (pi * x * 0.125);
    EXPECT_NEAR(out[static_cast<std::size_t>(20 + k)], k <= 13 ? kernel : 0.0, 1e-6) << k;
  }
  EXPECT_TRUE(resample_soft({}, 44100).empty());
}

TEST(SoftStream, FadesTheCutSoundOverItsFadeLength) {
  EXPECT_EQ(Stream(48000).fade_length(), 144u);
  EXPECT_EQ(Stream(8000).fade_length(), 24u);
  EXPECT_EQ(Stream(100).fade_length(), 1u);

  Stream stream(8000);                    // F = 24
  EXPECT_EQ(stream.next_sample(), 0.0f);  // silence without a sound
  stream.play(samples(std::vector<float>(100, 0.5f)));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(stream.next_sample(), 0.5f);
  // Cut after 10 samples: the first sound fades out over 24 samples under the second.
  stream.play(samples(std::vector<float>(100, 0.25f)));
  for (int c = 0; c < 24; ++c) {
    EXPECT_FLOAT_EQ(stream.next_sample(), 0.25f + 0.5f * (1.0f - static_cast<float>(c) / 24.0f))
        << c;
  }
  EXPECT_EQ(stream.next_sample(), 0.25f);

  // A sound that has ended is not faded when the next one comes.
  Stream quiet(8000);
  quiet.play(samples({0.5f, 0.5f}));
  quiet.next_sample();
  quiet.next_sample();
  EXPECT_EQ(quiet.next_sample(), 0.0f);
  quiet.play(samples({0.125f}));
  EXPECT_EQ(quiet.next_sample(), 0.125f);
  EXPECT_EQ(quiet.next_sample(), 0.0f);
}

TEST(Mixer, PlainVoicesAreInterpolatedMixedAndSpread) {
  Mixer mixer(44100, 2, nullptr);
  mixer.add(samples({0.5f, -0.25f, 0.0f}));
  std::vector<float> out(2 * 16, 9.0f);
  mixer.fill(out);
  // Four output frames to a recorded sample, linearly between them; both channels alike.
  const float expected[] = {0.5f,    0.3125f,  0.125f, -0.0625f, -0.25f, -0.1875f,
                            -0.125f, -0.0625f, 0.0f,   0.0f,     0.0f,   0.0f};
  for (std::size_t f = 0; f < 12; ++f) {
    EXPECT_FLOAT_EQ(out[2 * f], expected[f]) << f;
    EXPECT_EQ(out[2 * f + 1], out[2 * f]) << f;
  }
  // Voices at once add up; the sum is kept within full scale.
  std::vector<float> more(3, 0.0f);
  Mixer mono(11025, 1, nullptr);
  mono.add(samples(std::vector<float>(4, 0.75f)));
  mono.add(samples(std::vector<float>(2, 0.125f)));
  mono.fill(more);
  EXPECT_EQ(more, (std::vector<float>{0.875f, 0.875f, 0.75f}));
  mono.add(samples(std::vector<float>(2, 0.75f)));
  mono.add(samples(std::vector<float>(2, 0.75f)));
  mono.fill(more);
  EXPECT_EQ(more, (std::vector<float>{1.0f, 1.0f, 0.0f}));  // 2.25, then 1.5, held at 1
}

TEST(Mixer, AVoiceFilledInPiecesIsTheRecordingInterpolatedAtEveryFrame) {
  std::vector<float> recorded(300);
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    recorded[k] = std::sin(static_cast<float>(k) * 0.37f) * 0.9f;
  }
  // Device rates below, at and above the recording's; buffers of odd sizes, so the stepping goes
  // on across their edges.
  for (const int rate : {8000, 11025, 22050, 44100, 48000}) {
    Mixer mixer(rate, 1, nullptr);
    mixer.add(samples(recorded));
    std::vector<float> heard;
    for (const std::size_t piece : {7u, 1000u, 3u, 1500u}) {
      std::vector<float> out(piece);
      mixer.fill(out);
      heard.insert(heard.end(), out.begin(), out.end());
    }
    for (std::size_t n = 0; n < heard.size(); ++n) {
      const std::uint64_t at = n * std::uint64_t{kSoundRate};
      const auto i = static_cast<std::size_t>(at / static_cast<std::uint64_t>(rate));
      float want = 0.0f;
      if (i < recorded.size()) {
        const float fraction =
            static_cast<float>(at % static_cast<std::uint64_t>(rate)) / static_cast<float>(rate);
        const float next = i + 1 < recorded.size() ? recorded[i + 1] : 0.0f;
        want = recorded[i] + (next - recorded[i]) * fraction;
      }
      ASSERT_EQ(heard[n], want) << rate << " " << n;
    }
  }
}

TEST(Mixer, TheSoftStreamPlaysAtTheDeviceRate) {
  auto stream = std::make_shared<Stream>(48000);
  Mixer mixer(48000, 2, stream);
  stream->play(samples({0.25f, -0.5f}));
  std::vector<float> out(6, 9.0f);
  mixer.fill(out);
  EXPECT_EQ(out, (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f, 0.0f, 0.0f}));
}

// A device that remembers how it was opened and whose callbacks the test calls itself.
struct FakeDevices {
  struct Opened {
    DeviceCallbacks callbacks;
    std::shared_ptr<int> keep = std::make_shared<int>(0);
  };
  std::vector<Opened> opened;
  std::vector<std::string> lines;
  int fail_next = 0;
  int rate = 8000;

  DeviceOpener opener() {
    return [this](DeviceCallbacks callbacks) -> std::expected<OpenDevice, std::string> {
      if (fail_next > 0) {
        --fail_next;
        return std::unexpected(std::string("no device"));
      }
      opened.push_back({std::move(callbacks)});
      return OpenDevice{opened.back().keep, rate, 1};
    };
  }
  LineSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  // What the newest device plays next.
  std::vector<float> pull(std::size_t n) {
    std::vector<float> out(n);
    opened.back().callbacks.fill(out);
    return out;
  }
};

std::map<std::uint32_t, Samples> table() {
  return {{3, samples({0.5f, 0.25f})}, {0xFFFFFFFFu, samples({-0.5f})}};
}

TEST(SoundPlayer, PlaysRequestsWhenSoundsAreOn) {
  FakeDevices devices;
  devices.rate = 11025;
  auto player = SoundPlayer::open(table(), false, devices.opener(), devices.sink());
  ASSERT_TRUE(player.has_value());
  player->play_requests(std::vector<std::int32_t>{3, 4}, false, false);  // Sounds off
  EXPECT_EQ(devices.pull(3), (std::vector<float>{0, 0, 0}));
  player->play_requests(std::vector<std::int32_t>{4, 3, -1}, true, false);  // 4 is no sound
  EXPECT_EQ(devices.pull(3), (std::vector<float>{0.0f, 0.25f, 0.0f}));      // 3 and -1 together

  FakeDevices none;
  none.fail_next = 1;
  const auto failed = SoundPlayer::open(table(), false, none.opener(), none.sink());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "no device");
}

TEST(SoundPlayer, SoftPlaysResampledSounds) {
  FakeDevices devices;
  devices.rate = 22050;
  auto player = SoundPlayer::open(table(), true, devices.opener(), devices.sink());
  ASSERT_TRUE(player.has_value());
  EXPECT_TRUE(player->soft());
  player->play_requests(std::vector<std::int32_t>{3}, true, true);
  const std::vector<float> expected = resample_soft(std::vector<float>{0.5f, 0.25f}, 22050);
  EXPECT_EQ(devices.pull(expected.size()), expected);
  EXPECT_EQ(devices.pull(2), (std::vector<float>{0, 0}));
}

TEST(SoundPlayer, AStreamErrorIsToldOnceAndTheNextRequestReopens) {
  FakeDevices devices;
  auto player = SoundPlayer::open(table(), false, devices.opener(), devices.sink());
  ASSERT_TRUE(player.has_value());
  const DeviceCallbacks& first = devices.opened.back().callbacks;
  first.error(StreamErrorKind::Underrun, "late");  // ignored
  first.error(StreamErrorKind::Overrun, "early");
  EXPECT_FALSE(player->stream_broken());
  first.error(StreamErrorKind::Other, "device unplugged");
  first.error(StreamErrorKind::Other, "still gone");
  EXPECT_EQ(devices.lines, std::vector<std::string>{"audio stream error: device unplugged"});
  EXPECT_TRUE(player->stream_broken());

  // No request, no reopening; a request for no sound does not reopen either.
  player->play_requests(std::vector<std::int32_t>{9}, true, false);
  EXPECT_EQ(player->opens(), 1u);
  // The reopening fails: the flag stays and the old output plays on; the next request tries again.
  devices.fail_next = 1;
  player->play_requests(std::vector<std::int32_t>{3}, true, false);
  EXPECT_EQ(player->opens(), 1u);
  EXPECT_TRUE(player->stream_broken());
  player->play_requests(std::vector<std::int32_t>{3}, true, true);  // SoftAudio now
  EXPECT_EQ(player->opens(), 2u);
  EXPECT_FALSE(player->stream_broken());
  EXPECT_TRUE(player->soft());
  ASSERT_EQ(devices.opened.size(), 2u);
  const std::vector<float> expected = resample_soft(std::vector<float>{0.5f, 0.25f}, 8000);
  EXPECT_EQ(devices.pull(expected.size()), expected);
  // A new error on the new device is told again.
  devices.opened.back().callbacks.error(StreamErrorKind::Other, "gone again");
  EXPECT_EQ(devices.lines.back(), "audio stream error: gone again");
}

// Each tick: the tick's requests, then a tick's worth of frames from the open device, or the
// silence a device would have played while it was closed. `pulled` keeps nothing: it plays the
// same requests on a device its caller pulls, which is never closed.
struct TickRun {
  std::vector<float> heard;
  std::vector<bool> open_at_tick;
  std::size_t opens = 0;
};

TickRun run_ticks(const std::map<std::size_t, std::vector<std::int32_t>>& requests,
                  std::size_t ticks, bool soft, bool pulled, bool sounds_on = true) {
  constexpr std::size_t kFramesPerTick = 440;  // 55 ms at 8,000 a second
  FakeDevices devices;
  DeviceOpener opener = devices.opener();
  if (pulled) {
    opener = [&devices](DeviceCallbacks callbacks) -> std::expected<OpenDevice, std::string> {
      devices.opened.push_back({std::move(callbacks), nullptr});
      return OpenDevice{nullptr, devices.rate, 1};
    };
  }
  const std::map<std::uint32_t, Samples> sounds = {
      {7, samples({0.5f, -0.25f, 0.125f, 0.75f, -0.5f})},
      {9, samples(std::vector<float>(900, 0.25f))}};
  auto player = SoundPlayer::open(sounds, soft, opener, devices.sink());
  EXPECT_TRUE(player.has_value());
  TickRun run;
  if (!player) return run;
  for (std::size_t tick = 0; tick < ticks; ++tick) {
    const auto found = requests.find(tick);
    const std::vector<std::int32_t> none;
    player->play_requests(found != requests.end() ? found->second : none, sounds_on, soft);
    const bool open = pulled || devices.opened.back().keep.use_count() > 1;
    run.open_at_tick.push_back(open);
    const std::vector<float> frames =
        open ? devices.pull(kFramesPerTick) : std::vector<float>(kFramesPerTick, 0.0f);
    run.heard.insert(run.heard.end(), frames.begin(), frames.end());
  }
  run.opens = player->opens();
  EXPECT_TRUE(devices.lines.empty());
  return run;
}

TEST(SoundPlayer, ASilentDeviceIsClosedAndTheNextSoundPlaysAsIfItHadStayedOpen) {
  // 3 s at 55 ms a tick: the device sleeps in tick 56 after the last sound ends.
  const std::size_t sleep_ticks = (kSleepAfterSeconds * 8000 + 439) / 440;
  const std::map<std::size_t, std::vector<std::int32_t>> requests = {
      {0, {7}}, {2, {9, 7}}, {150, {9}}, {151, {7}}, {300, {7, 9}}};
  for (const bool soft : {false, true}) {
    const TickRun open = run_ticks(requests, 320, soft, true);
    const TickRun sleeping = run_ticks(requests, 320, soft, false);
    EXPECT_EQ(open.opens, 1u);
    // The same samples at the same offsets, the gaps' silence included.
    EXPECT_EQ(sleeping.heard, open.heard) << soft;
    EXPECT_NE(std::count(sleeping.heard.begin(), sleeping.heard.end(), 0.0f),
              static_cast<std::ptrdiff_t>(sleeping.heard.size()));
    // Closed after the silence, opened for the sounds of ticks 150 and 300, and for no other.
    EXPECT_EQ(sleeping.opens, 3u) << soft;
    EXPECT_TRUE(sleeping.open_at_tick[3 + sleep_ticks - 2]) << soft;
    EXPECT_FALSE(sleeping.open_at_tick[3 + sleep_ticks + 2]) << soft;
    EXPECT_FALSE(sleeping.open_at_tick[149]) << soft;
    EXPECT_TRUE(sleeping.open_at_tick[150]) << soft;
    EXPECT_TRUE(sleeping.open_at_tick[151 + sleep_ticks - 2]) << soft;
    EXPECT_FALSE(sleeping.open_at_tick[299]) << soft;
    EXPECT_TRUE(sleeping.open_at_tick[300]) << soft;
  }
}

TEST(SoundPlayer, ADeviceSleepsWithTheSoundsOffAndNotWhileASoundPlays) {
  // Sounds off: nothing is heard and the device closes after the silence all the same.
  const TickRun off = run_ticks({{0, {7}}}, 100, false, false, false);
  EXPECT_FALSE(off.open_at_tick.back());
  EXPECT_EQ(off.opens, 1u);

  // A sound longer than the silence that closes a device keeps it open until it has ended.
  FakeDevices devices;
  std::map<std::uint32_t, Samples> long_sound = {
      {5, samples(std::vector<float>(kSoundRate * (kSleepAfterSeconds + 1), 0.25f))}};
  auto player = SoundPlayer::open(long_sound, false, devices.opener(), devices.sink());
  ASSERT_TRUE(player.has_value());
  player->play_requests(std::vector<std::int32_t>{5}, true, false);
  for (int second = 0; second <= kSleepAfterSeconds; ++second) {
    EXPECT_EQ(devices.pull(8000).front(), 0.25f) << second;
    player->play_requests({}, true, false);
    EXPECT_FALSE(player->asleep()) << second;
  }
  EXPECT_EQ(devices.pull(8000 * kSleepAfterSeconds).back(), 0.0f);
  player->play_requests({}, true, false);
  EXPECT_TRUE(player->asleep());
  EXPECT_EQ(devices.opened.back().keep.use_count(), 1);

  // A device that cannot be opened again is told once; the next sound tries again.
  devices.fail_next = 2;
  player->play_requests(std::vector<std::int32_t>{5}, true, false);
  player->play_requests(std::vector<std::int32_t>{5}, true, false);
  EXPECT_EQ(devices.lines, std::vector<std::string>{"audio stream error: no device"});
  EXPECT_TRUE(player->asleep());
  player->play_requests(std::vector<std::int32_t>{5}, true, false);
  EXPECT_FALSE(player->asleep());
  EXPECT_EQ(devices.pull(1).front(), 0.25f);
}

}  // namespace
}  // namespace ot::audio
