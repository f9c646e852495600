// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's record from outside: the lossless file holds exactly render's pictures at their
// steps and the plain mixer's samples; the compressed ones play in Chromium and look like the
// lossless one; errors leave no file. The files are read back with the ffmpeg command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/show_moment.h"
#include "app/startup_resources.h"
#include "audio/sound.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tool/show_run.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// Checks the tool's record command against its render command and its own mixer by running the
// tool, the ffmpeg and ffprobe commands and Chromium as child programs and comparing what they
// print and write. decode_pictures and rgb_of_png turn a video and render's PNG files into RGB
// bytes of one layout so pictures compare byte for byte, and mixed_samples rebuilds the expected
// sound in process from the same show and moment. psnr lets the compressed files be judged against
// the lossless one, since their pictures cannot match exactly. kAt is the one moment every record,
// render and mixed_samples run uses, so all of them see the same show.
constexpr const char* kAt = "2026-06-01T10:00";
// One engine step's block of the mono mixer, so mixed_samples(t) gives (t + 1) * 2640 samples.
constexpr std::size_t kStepSamples = 2640;  // 55 ms at 48,000 Hz

// Every run of the tool gets a limit of ten minutes, room for encoding twenty seconds of show.
test::ProgramRun tool(std::vector<std::string> args) {
  test::RunOptions options;
  options.limit = std::chrono::minutes(10);
  return test::run_program(OT_TOOL_PATH, args, options);
}

// The whole command goes to sh as one string, so each path in it must pass through quoted().
test::ProgramRun shell(const std::string& command) {
  test::RunOptions options;
  options.limit = std::chrono::minutes(10);
  return test::run_program("/bin/sh", {"-c", command}, options);
}

// Single quotes keep a path with spaces as one word for sh.
std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The pictures of a video's stream as RGB, with each one's time in milliseconds.
struct Decoded {
  // Entry k of times belongs to frame k only when both counts agree, which the tests assert before
  // they pair them.
  std::vector<std::int64_t> times;
  std::vector<std::vector<std::uint8_t>> frames;
};

// Pictures of 640 x 480 unless `size` tells the bytes of one.
Decoded decode_pictures(const fs::path& video, const fs::path& work, int limit = 0,
                        std::size_t size = 640 * 480 * 3) {
  Decoded d;
  const fs::path raw = work / (video.filename().string() + ".rgb");
  // With a limit, only that many pictures are decoded, and ffprobe below reads the same number of
  // frames.
  const std::string frames = limit > 0 ? " -frames:v " + std::to_string(limit) : "";
  // passthrough keeps each stored picture exactly once instead of repeating or dropping pictures
  // to fill a steady rate, so the pictures line up with ffprobe's list of frame times.
  const auto decoded = shell("ffmpeg -v error -i " + quoted(video) + frames +
                             " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + quoted(raw));
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  const auto probe =
      shell("ffprobe -v error -select_streams v -show_entries frame=pts_time " +
            std::string(limit > 0 ? "-read_intervals %+#" + std::to_string(limit) : "") +
            " -of csv=p=0 " + quoted(video));
  EXPECT_EQ(probe.status, 0) << probe.err;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    // Seconds become whole milliseconds, e.g. 0.055 becomes 55, which the tests compare with
    // multiples of the 55 ms step.
    if (!line.empty()) d.times.push_back(std::llround(std::stod(line) * 1000.0));
  }
  const std::vector<std::uint8_t> bytes = test::read_file(raw);
  // The raw file is cut into pictures of `size` bytes each (921,600 for 640 x 480 RGB); a short
  // remainder at the end is dropped.
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    d.frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return d;
}

std::vector<std::uint8_t> rgb_of_png(const fs::path& file) {
  const auto png = test::decode_png(test::read_file(file));
  EXPECT_TRUE(png.has_value()) << file;
  std::vector<std::uint8_t> rgb;
  // A PNG that fails to decode gives an empty vector, which matches no picture, so the caller
  // counts it as differing.
  if (!png) return rgb;
  // i + 3 is the alpha byte of the pixel at i, so only whole RGBA pixels are read and only their
  // first three bytes are kept.
  for (std::size_t i = 0; i + 3 < png->rgba.size(); i += 4) {
    rgb.insert(rgb.end(), png->rgba.begin() + static_cast<std::ptrdiff_t>(i),
               png->rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  return rgb;
}

// Assumes b is at least as long as a, since b is indexed over a's size.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::pow(double(a[i]) - double(b[i]), 2);
  // Identical pictures would divide by zero below, so they get 99 instead.
  if (sum == 0) return 99.0;
  // 10 log10(255² · n / sum of squared errors): a mean squared error of 1 gives about 48.1.
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// The samples the plain mixer gives for the same run's sound requests, a step at a time, with
// step 0 (before the first tick) silent.
std::vector<std::int16_t> mixed_samples(std::uint64_t ticks) {
  tool::ShowStart start;
  start.source = tool::Source::Demo;
  const auto at = parse_at(kAt);
  start.at_minutes = *at;
  auto startup = tool::prepare_show(start);
  EXPECT_TRUE(startup.has_value());
  // Sound requests are looked up by number in this table; a number with no sound is ignored.
  const std::map<std::uint32_t, audio::Samples> sounds = startup->tables.sounds;
  auto engine = tool::start_engine(*startup, std::nullopt, [] {});
  audio::Mixer mixer(48000, 1, nullptr);
  EngineStepper stepper(*engine, tool::local_time_from(*at),
                        [&](std::span<const std::int32_t> requests) {
                          for (const std::int32_t n : requests) {
                            const auto found = sounds.find(static_cast<std::uint32_t>(n));
                            if (found != sounds.end()) mixer.add(found->second);
                          }
                        });
  std::vector<std::int16_t> out;
  std::vector<float> step(kStepSamples);
  // Tick 0 runs no step, so the first block is the mixer's output with nothing added yet.
  for (std::uint64_t tick = 0; tick <= ticks; ++tick) {
    // Runs the steps due by this step's time in milliseconds, e.g. tick 3 runs everything due by
    // 165 ms.
    if (tick > 0) stepper.run_due(tick * 55);
    mixer.fill(step);
    for (const float v : step) {
      // Clamped and scaled to 16 bits with lrint, so 0.5 gives 16383.5, which rounds to the even
      // 16384 in the default rounding mode.
      out.push_back(static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    }
  }
  return out;
}

TEST(Record, LosslessHoldsRenderPicturesAndMixerSamplesAtTheirSteps) {
  test::TempDir dir;
  const fs::path video = dir / "show.mkv";
  const auto recorded = tool(
      {"record", "--demo", video.string(), "--at", kAt, "--seconds", "20", "--size", "640x480"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.err, "");
  // 20000 / 55 is 363 in integer arithmetic, so steps 0 to 363 are compared.
  const std::uint64_t ticks = 20000 / 55;
  // render's summary, then the file and its size.
  std::string summary = tool({"render", "--demo", "--at", kAt, "--seconds", "20"}).out;
  ASSERT_FALSE(summary.empty());
  // Drops render's final newline; record's line is that summary followed by the file it wrote.
  summary.pop_back();
  const std::string size = std::to_string(fs::file_size(video));
  EXPECT_EQ(recorded.out, summary + ", wrote " + video.string() + " (" + size + " bytes)\n");

  // These two render runs are expected to leave frame-NNNNNN.png for every tick the loop below
  // reads.
  ASSERT_EQ(
      tool({"render", "--demo", "--at", kAt, "--ticks", "0", "--out", (dir / "r").string()}).status,
      0);
  ASSERT_EQ(tool({"render", "--demo", "--at", kAt, "--seconds", "20", "--every", "1", "--out",
                  (dir / "r").string()})
                .status,
            0);

  const Decoded d = decode_pictures(video, dir.path());
  ASSERT_EQ(d.frames.size(), d.times.size());
  ASSERT_FALSE(d.frames.empty());
  ASSERT_EQ(d.times.front(), 0);
  // Each step shows the latest picture written at or before it, and that is render's picture.
  std::size_t shown = 0;
  std::size_t differing = 0;
  for (std::uint64_t tick = 0; tick <= ticks; ++tick) {
    // shown moves to the last picture stored at or before this tick's time: with pictures at 0 and
    // 110 ms, ticks 0 and 1 use the first and tick 2 the second.
    while (shown + 1 < d.times.size() && d.times[shown + 1] <= static_cast<std::int64_t>(tick * 55))
      ++shown;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(tick));
    if (d.frames[shown] != rgb_of_png(dir / "r" / name)) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  for (const std::int64_t t : d.times) EXPECT_EQ(t % 55, 0) << t;
  // Unchanged steps are not written again: the sea's waves do not move every step.
  EXPECT_LT(d.frames.size(), ticks + 1);

  const fs::path pcm = dir / "show.s16";
  ASSERT_EQ(
      shell("ffmpeg -v error -i " + quoted(video) + " -map 0:a -f s16le -y " + quoted(pcm)).status,
      0);
  const std::vector<std::uint8_t> bytes = test::read_file(pcm);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The s16le output is little-endian, so the low byte comes first.
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  const std::vector<std::int16_t> expected = mixed_samples(ticks);
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](std::int16_t v) { return v != 0; }));
  EXPECT_EQ(samples, expected);
  // The sound lasts as long as the pictures, to within one step.
  const auto length =
      shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(video));
  const double video_ms = std::stod(length.out) * 1000.0;
  // The stream is mono at 48,000 Hz, which is 48 samples to a millisecond.
  const double audio_ms = static_cast<double>(samples.size()) / 48.0;
  EXPECT_LE(std::abs(video_ms - audio_ms), 55.0) << video_ms << " " << audio_ms;
}

// Chromium with a debugging port of its own, ended when the test ends.
class Browser {
 public:
  // Port 0 lets Chromium choose a free debugging port and write it to DevToolsActivePort in the
  // profile folder.
  explicit Browser(const fs::path& profile)
      : program_(
            "/usr/bin/chromium",
            {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--autoplay-policy=no-user-gesture-required", "--allow-file-access-from-files",
             "--user-data-dir=" + profile.string(), "--remote-debugging-port=0", "about:blank"},
            with_limit()),
        profile_(profile) {}
  // The browser is sent SIGTERM however the test ends, failed assertions included.
  ~Browser() { program_.signal(SIGTERM); }

  // The port, once Chromium has written it; 0 when it never does.
  int port() {
    const fs::path file = profile_ / "DevToolsActivePort";
    // Polls every 100 ms for up to 600 tries (about a minute), and stops early if Chromium has
    // exited.
    for (int i = 0; i < 600 && program_.running(); ++i) {
      std::ifstream in(file);
      int port = 0;
      if (in >> port && port > 0) return port;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }

 private:
  static test::RunOptions with_limit() {
    test::RunOptions options;
    options.limit = std::chrono::minutes(10);
    return options;
  }
  test::RunningProgram program_;
  fs::path profile_;
};

TEST(Record, CompressedFilesPlayInChromiumAndLookLikeTheLosslessOne) {
  test::TempDir dir;
  // At the player's default size, where the picture's pixels are doubled as a window shows them.
  const std::vector<std::string> common = {"--at", kAt, "--seconds", "3"};
  // Twice 640 x 480 in each direction: 3,686,400 bytes a picture.
  constexpr std::size_t kBytes = 1280 * 960 * 3;
  auto record = [&](const std::string& name) {
    std::vector<std::string> args = {"record", "--demo", (dir / name).string()};
    args.insert(args.end(), common.begin(), common.end());
    return tool(args);
  };
  ASSERT_EQ(record("show.mkv").status, 0);
  // Only the first picture is decoded, as the reference for the two compressed files.
  const Decoded lossless = decode_pictures(dir / "show.mkv", dir.path(), 1, kBytes);
  ASSERT_EQ(lossless.frames.size(), 1u);

  Browser browser(dir / "profile");
  const int port = browser.port();
  ASSERT_GT(port, 0);
  for (const std::string name : {"show.mp4", "show.webm"}) {
    SCOPED_TRACE(name);
    const auto run = record(name);
    ASSERT_EQ(run.status, 0) << run.err;
    const Decoded first = decode_pictures(dir / name, dir.path(), 1, kBytes);
    ASSERT_EQ(first.frames.size(), 1u);
    EXPECT_EQ(first.times.front(), 0);
    // Lossy coding rules out equal bytes, so the first picture only has to come within 35 of the
    // lossless one by psnr.
    EXPECT_GT(psnr(first.frames[0], lossless.frames[0]), 35.0);

    const fs::path page = dir / (name + ".html");
    // The page plays the file at four times its speed and puts the outcome in its title: 'ended',
    // or 'error' with a code or reason.
    test::write_file(page, "<!doctype html><video id=v src='" + name +
                               "'></video><script>const v = document.getElementById('v');\n"
                               "v.onended = () => { document.title = 'ended'; };\n"
                               "v.onerror = () => { document.title = 'error ' + v.error.code; };\n"
                               "v.playbackRate = 4;\n"
                               "v.play().catch((e) => { document.title = 'error ' + e; });\n"
                               "</script>");
    const auto played = shell("node --experimental-websocket --no-warnings " +
                              std::string(OT_SOURCE_DIR) + "/tests/programs/video_play.mjs " +
                              std::to_string(port) + " 'file://" + page.string() + "'");
    // The test expects the helper script, given the debugging port and the page's address, to
    // print "ended" once the video has played through.
    EXPECT_EQ(played.out, "ended\n") << played.err;
  }
}

TEST(Record, ErrorsLeaveNoFile) {
  test::TempDir dir;
  // A plain file, so a path through it fails with "Not a directory".
  test::write_file(dir / "plain", std::string_view("not a folder"));
  const struct {
    fs::path out;
    std::string message;
  } cases[] = {
      {dir / "show.avi", "error: cannot record to " + (dir / "show.avi").string() +
                             ": the name must end in .mp4, .webm or .mkv\n"},
      {dir / "missing" / "show.mkv", "error: cannot write " +
                                         (dir / "missing" / "show.mkv").string() +
                                         ": No such file or directory\n"},
      {dir / "plain" / "show.mp4",
       "error: cannot write " + (dir / "plain" / "show.mp4").string() + ": Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const auto run = tool({"record", "--demo", c.out.string(), "--at", kAt, "--ticks", "5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  // After three failed records, only the plain file is left: no video, partial output or folder
  // was created.
  EXPECT_EQ(left, std::vector<std::string>{"plain"});
}

}  // namespace
}  // namespace ot
