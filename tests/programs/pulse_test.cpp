// SPDX-License-Identifier: GPL-3.0-or-later
// The player's sound through a PulseAudio daemon of the test's own: the demo's first scene
// sound reaches the daemon's sink.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/demo_data.h"
#include "support/pulse_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PulseAudio, TheDemosSoundReachesTheSink) {
  if (!test::PulseServer::installed()) GTEST_SKIP() << "pulseaudio or parec is not installed";
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ok()) << pulse.failure();
  test::PulseServer::Recording recording(pulse);

  test::TempDir dir;
  const fs::path player = test::install_program(OT_PLAYER_PATH, dir.path());
  test::write_demo(dir.path());
  test::RunOptions options;
  pulse.reach(options);
  options.env["SDL_VIDEODRIVER"] = "dummy";
  test::RunningProgram running(player, {}, options);

  // The first step (two seconds in) plays a scene's sound; wait for it at the sink. A hang guard
  // only: the samples decide.
  const auto loud = [](std::int16_t v) { return std::abs(int{v}) > 256; };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::vector<std::int16_t> samples;
  while (running.running() && recording.running() && std::chrono::steady_clock::now() < deadline) {
    samples = recording.samples();
    if (std::ranges::count_if(samples, loud) > 1000) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(running.running());
  EXPECT_TRUE(recording.running());
  running.signal(SIGTERM);
  const test::ProgramRun run = running.finish(30s);
  EXPECT_EQ(run.status, 0);
  // The device opened: no warning about the sound.
  EXPECT_EQ(run.err, "");
  EXPECT_GT(std::ranges::count_if(samples, loud), 1000) << "no sound reached the sink";
}

}  // namespace
}  // namespace ot
