// SPDX-License-Identifier: GPL-3.0-or-later
// A video file written through FFmpeg's libraries: one picture stream on a grid of whole steps
// and one mono sound stream, container and codecs chosen by the file's extension, the file
// written whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include "std_expected.h"

namespace ot::tool {

enum class VideoContainer : std::uint8_t {
  Mp4,   // H.264 (libx264) and AAC
  WebM,  // VP9 (libvpx-vp9) and Opus (libopus)
  Mkv,   // FFV1 and FLAC: the pixels and the 16-bit samples exactly
};

// By the extension, in any letter case: ".mp4", ".webm" or ".mkv"; none for any other.
[[nodiscard]] std::optional<VideoContainer> container_of(const std::filesystem::path& path);

// A sample of -1..1 as the 16-bit value the lossless container keeps.
[[nodiscard]] std::int16_t pcm16(float sample);

struct VideoFormat {
  int width = 0;
  int height = 0;
  int step_numerator = 55;      // a picture's time is a whole number of these steps (seconds as
  int step_denominator = 1000;  // numerator / denominator)
  int sample_rate = 48000;
};

class VideoWriter {
 public:
  // Checks that the libraries have the container's codecs, then begins the file beside `path`
  // (its name with ".tmp" added) until finish puts it in place. The error's text names the
  // file or the codec at fault.
  [[nodiscard]] static std::expected<VideoWriter, std::string> open(
      const std::filesystem::path& path, VideoContainer container, const VideoFormat& format);

  VideoWriter(VideoWriter&&) noexcept;
  VideoWriter& operator=(VideoWriter&&) noexcept;
  // Without finish, the temporary file is removed: nothing is left behind.
  ~VideoWriter();

  // A picture of width x height pixels 0x00RRGGBB, shown from step `step` (later than the last
  // picture's) until the next picture.
  [[nodiscard]] std::expected<void, std::string> write_picture(
      std::span<const std::uint32_t> pixels, std::uint64_t step);
  // Mono samples of -1..1 (clamped) that follow those written before; the first is at time 0.
  [[nodiscard]] std::expected<void, std::string> write_sound(std::span<const float> samples);
  // The last picture lasts until `end_step`; the encoders are drained, the file is completed and
  // replaces `path`. Its size in bytes.
  [[nodiscard]] std::expected<std::uint64_t, std::string> finish(std::uint64_t end_step);

 private:
  struct State;
  explicit VideoWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ot::tool
