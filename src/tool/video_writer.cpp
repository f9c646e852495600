// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/video_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/data_files.h"
#include "platform/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ot::tool {

namespace fs = std::filesystem;

namespace {

// Ties a container to its file extension, FFmpeg muxer name and the encoders looked up by name in
// VideoWriter::open.
struct ContainerRow {
  VideoContainer container;
  const char* extension;
  const char* muxer;
  const char* video_codec;
  const char* audio_codec;
};

// Extensions are lower case because container_of lower-cases the path's extension before
// comparing.
constexpr ContainerRow kContainers[] = {
    {VideoContainer::Mp4, ".mp4", "mp4", "libx264", "aac"},
    {VideoContainer::WebM, ".webm", "webm", "libvpx-vp9", "libopus"},
    {VideoContainer::Mkv, ".mkv", "matroska", "ffv1", "flac"},
};

const ContainerRow& row_of(VideoContainer container) {
  for (const ContainerRow& row : kContainers) {
    if (row.container == container) return row;
  }
  // A value matching no row gets the first row.
  return kContainers[0];
}

// The zeroed buffer keeps the text terminated even if av_strerror writes nothing.
std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The samples a frame of the audio encoder takes; 0: any number.
int audio_frame_size(const AVCodecContext& audio) {
  // A variable-frame-size encoder takes any count, so write_sound sends all pending samples in one
  // frame.
  if (audio.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) return 0;
  return audio.frame_size;
}

// The codec's sample format that keeps our samples best: 16-bit where it is lossless (the
// converted samples are then exactly what it stores), else float.
AVSampleFormat sample_format_for(const AVCodec& codec, bool lossless) {
  // Lossless (the Mkv case) tries S16 first; otherwise planar float, then packed float, then S16
  // as the last resort. The sound is mono, so planar and packed lay the samples out the same way
  // and send_sound writes data[0] in both cases.
  const AVSampleFormat wanted[] = {lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP,
                                   lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT,
                                   AV_SAMPLE_FMT_S16};
  for (const AVSampleFormat w : wanted) {
    for (const AVSampleFormat* f = codec.sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == w) return w;
    }
  }
  // open_audio turns this into an EINVAL refusal.
  return AV_SAMPLE_FMT_NONE;
}

}  // namespace

std::optional<VideoContainer> container_of(const fs::path& path) {
  std::string extension = path.extension().string();
  // ASCII-only lowercasing: "OUT.MKV" gives ".mkv" and Mkv; a path without an extension matches no
  // row.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const ContainerRow& row : kContainers) {
    if (extension == row.extension) return row.container;
  }
  return std::nullopt;
}

std::int16_t pcm16(float sample) {
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  // Scaled by 32767, so 1.0 gives 32767 and -1.0 gives -32767, and -32768 is never produced; 0.5
  // gives 16383.5, rounded by lrintf to 16384 in the default rounding mode.
  return static_cast<std::int16_t>(std::lrintf(clamped * 32767.0f));
}

// Holds every FFmpeg object of one recording; the destructor frees them, so an early return from
// open or a failed write leaves nothing open.
struct VideoWriter::State {
  fs::path path;
  // The path plus ".tmp"; the output is written there and moved to path only in finish.
  fs::path temporary;
  VideoContainer container = VideoContainer::Mkv;
  VideoFormat format;

  AVFormatContext* muxer = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  // A missing converter means the pixels are copied directly into the picture frame.
  SwsContext* convert = nullptr;  // none when the encoder takes our pixels as they are
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  bool file_open = false;
  bool finished = false;

  // Encoded pictures wait until the next picture's step tells how long they last.
  std::deque<AVPacket*> waiting;
  // write_waiting searches this for the step after a packet's pts, so it must stay sorted;
  // write_picture keeps it so by refusing steps that do not rise.
  std::deque<std::int64_t> shown;  // the steps of the recent pictures, rising
  // Starts at -1 so that step 0 is accepted as the first picture.
  std::int64_t last_step = -1;

  // Samples received but not yet sent to the encoder as a full frame.
  std::vector<float> pending_sound;
  // The next audio pts, counted in samples because the audio time base is 1/sample_rate.
  std::int64_t samples_sent = 0;

  ~State() {
    for (AVPacket* p : waiting) av_packet_free(&p);
    av_packet_free(&packet);
    av_frame_free(&picture);
    av_frame_free(&sound);
    sws_freeContext(convert);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (muxer) {
      // The muxer's file is closed only when avio_open succeeded.
      if (file_open) avio_closep(&muxer->pb);
      avformat_free_context(muxer);
    }
    // A recording that never finished removes its temporary file, so no partial output is left
    // behind.
    if (file_open && !finished) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
  }

  std::unexpected<std::string> write_error(int code) const {
    return std::unexpected("cannot write " + display_path(path) + ": " + av_error_text(code));
  }

  std::expected<void, std::string> open_video(const AVCodec& codec) {
    video = avcodec_alloc_context3(&codec);
    if (!video) return write_error(AVERROR(ENOMEM));
    video->width = format.width;
    video->height = format.height;
    // One tick of the time base is one show step, so a picture's pts is simply its step number.
    video->time_base = AVRational{format.step_numerator, format.step_denominator};
    video->framerate = AVRational{format.step_denominator, format.step_numerator};
    video->thread_count = 0;  // as many as the machine has
    AVDictionary* options = nullptr;
    if (container == VideoContainer::Mkv) {
      // FFV1 stores these 32-bit pixels as they are: no conversion can lose anything.
      video->pix_fmt = AV_PIX_FMT_0RGB32;
      // Level 3 FFV1 with every picture a key picture and per-slice checksums.
      video->level = 3;
      video->gop_size = 1;
      av_dict_set(&options, "slicecrc", "1", 0);
    } else {
      video->pix_fmt = AV_PIX_FMT_YUV420P;
      video->gop_size = 180;  // a key picture at least every ten seconds of the show
      video->color_range = AVCOL_RANGE_MPEG;
      video->colorspace = AVCOL_SPC_BT709;
      video->color_primaries = AVCOL_PRI_BT709;
      video->color_trc = AVCOL_TRC_BT709;
      if (container == VideoContainer::Mp4) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "16", 0);
      } else {
        // Realtime speed at a constant quality: no bit rate target.
        video->bit_rate = 0;
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "crf", "24", 0);
        av_dict_set(&options, "row-mt", "1", 0);
      }
    }
    // Containers that want codec headers in the stream header need the encoder told before
    // avcodec_open2.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(video, &codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
      return std::unexpected("cannot record " + display_path(path) + ": the " +
                             std::string(codec.name) + " encoder refused its settings (" +
                             av_error_text(opened) + ")");
    }
    // Streams are made after the encoders open, so their parameters can be copied from the opened
    // contexts.
    video_stream = avformat_new_stream(muxer, nullptr);
    if (!video_stream) return write_error(AVERROR(ENOMEM));
    video_stream->time_base = video->time_base;
    video_stream->avg_frame_rate = video->framerate;
    if (const int e = avcodec_parameters_from_context(video_stream->codecpar, video); e < 0)
      return write_error(e);

    picture = av_frame_alloc();
    if (!picture) return write_error(AVERROR(ENOMEM));
    picture->format = video->pix_fmt;
    picture->width = format.width;
    picture->height = format.height;
    picture->color_range = video->color_range;
    picture->colorspace = video->colorspace;
    // The frame buffer is allocated once here; write_picture only makes it writable again before
    // each picture.
    if (const int e = av_frame_get_buffer(picture, 0); e < 0) return write_error(e);
    // Only the YUV 4:2:0 encoders need a converter; the Mkv path takes the 32-bit pixels as they
    // are.
    if (video->pix_fmt != AV_PIX_FMT_0RGB32) {
      convert =
          sws_getContext(format.width, format.height, AV_PIX_FMT_0RGB32, format.width,
                         format.height, video->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (!convert) return write_error(AVERROR(ENOMEM));
      // Full-range RGB to the limited-range BT.709 the stream is tagged with.
      sws_setColorspaceDetails(convert, sws_getCoefficients(SWS_CS_ITU709), 1,
                               sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    return {};
  }

  std::expected<void, std::string> open_audio(const AVCodec& codec) {
    audio = avcodec_alloc_context3(&codec);
    if (!audio) return write_error(AVERROR(ENOMEM));
    audio->sample_rate = format.sample_rate;
    audio->sample_fmt = sample_format_for(codec, container == VideoContainer::Mkv);
    audio->time_base = AVRational{1, format.sample_rate};
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (const int e = av_channel_layout_copy(&audio->ch_layout, &mono); e < 0)
      return write_error(e);
    // 128 kb/s for the lossy audio encoders; FLAC gets no bit rate.
    if (container != VideoContainer::Mkv) audio->bit_rate = 128000;
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A codec without a usable sample format is reported through the same "refused its settings"
    // message as a failed open.
    const int opened = audio->sample_fmt == AV_SAMPLE_FMT_NONE
                           ? AVERROR(EINVAL)
                           : avcodec_open2(audio, &codec, nullptr);
    if (opened < 0) {
      return std::unexpected("cannot record " + display_path(path) + ": the " +
                             std::string(codec.name) + " encoder refused its settings (" +
                             av_error_text(opened) + ")");
    }
    audio_stream = avformat_new_stream(muxer, nullptr);
    if (!audio_stream) return write_error(AVERROR(ENOMEM));
    audio_stream->time_base = audio->time_base;
    if (const int e = avcodec_parameters_from_context(audio_stream->codecpar, audio); e < 0)
      return write_error(e);
    // Only the frame is allocated here; send_sound gets it a fresh buffer for each block.
    sound = av_frame_alloc();
    if (!sound) return write_error(AVERROR(ENOMEM));
    return {};
  }

  // Every packet the encoder has ready; pictures' packets wait for their length.
  std::expected<void, std::string> drain(AVCodecContext* codec, AVStream* stream) {
    // Runs until the encoder wants more input (EAGAIN) or is flushed out (EOF).
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return write_error(got);
      // A video packet's duration depends on the step of the next picture, which may not be known
      // yet, so it is copied into waiting instead of written now.
      if (codec == video) {
        AVPacket* kept = av_packet_clone(packet);
        av_packet_unref(packet);
        if (!kept) return write_error(AVERROR(ENOMEM));
        waiting.push_back(kept);
        continue;
      }
      // Audio packets have all they need and are written at once, rescaled to the stream's time
      // base.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (const int e = av_interleaved_write_frame(muxer, packet); e < 0) return write_error(e);
    }
  }

  // The waiting pictures whose next picture is known (or all, with `end` the end's step).
  std::expected<void, std::string> write_waiting(std::optional<std::int64_t> end) {
    while (!waiting.empty()) {
      AVPacket* p = waiting.front();
      // The first shown step after this packet's pts is the next picture: with shown {0, 3, 7}, a
      // packet at 3 lasts until 7, four steps. Searching by pts works even when the encoder hands
      // packets out in a different order.
      const auto next = std::upper_bound(shown.begin(), shown.end(), p->pts);
      std::int64_t until = 0;
      if (next != shown.end()) {
        until = *next;
      } else if (end) {
        // The last picture lasts until the end step, and at least one step: pts 7 with end 10
        // lasts 3; with end 5 it lasts 1.
        until = std::max(*end, p->pts + 1);
      } else {
        // Stops at the first packet still waiting, so packets leave in the order the encoder gave
        // them.
        return {};
      }
      waiting.pop_front();
      p->duration = until - p->pts;
      av_packet_rescale_ts(p, video->time_base, video_stream->time_base);
      p->stream_index = video_stream->index;
      const int e = av_interleaved_write_frame(muxer, p);
      av_packet_free(&p);
      if (e < 0) return write_error(e);
    }
    // The encoders here reorder pictures over a few dozen at most.
    while (shown.size() > 512) shown.pop_front();
    return {};
  }

  // count may exceed the pending samples; finish relies on this to pad a last frame with silence.
  std::expected<void, std::string> send_sound(std::size_t count) {
    // A fresh buffer each time: the encoder may still hold the last one.
    av_frame_unref(sound);
    sound->nb_samples = static_cast<int>(count);
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    if (const int e = av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout); e < 0)
      return write_error(e);
    if (const int e = av_frame_get_buffer(sound, 0); e < 0) return write_error(e);
    const std::size_t have = std::min(count, pending_sound.size());
    if (audio->sample_fmt == AV_SAMPLE_FMT_S16) {
      auto* out = reinterpret_cast<std::int16_t*>(sound->data[0]);
      // Samples past those pending are written as silence.
      for (std::size_t i = 0; i < count; ++i) out[i] = i < have ? pcm16(pending_sound[i]) : 0;
    } else {
      auto* out = reinterpret_cast<float*>(sound->data[0]);
      for (std::size_t i = 0; i < count; ++i)
        out[i] = i < have ? std::clamp(pending_sound[i], -1.0f, 1.0f) : 0.0f;
    }
    // Only the samples used leave the queue; the rest wait for the next frame.
    pending_sound.erase(pending_sound.begin(),
                        pending_sound.begin() + static_cast<std::ptrdiff_t>(have));
    sound->pts = samples_sent;
    samples_sent += static_cast<std::int64_t>(count);
    if (const int e = avcodec_send_frame(audio, sound); e < 0) return write_error(e);
    return drain(audio, audio_stream);
  }
};

// The State stays behind a pointer, so moving a writer moves ownership of every FFmpeg object with
// it.
VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoWriter::VideoWriter(VideoWriter&&) noexcept = default;
VideoWriter& VideoWriter::operator=(VideoWriter&&) noexcept = default;
VideoWriter::~VideoWriter() = default;

// Both encoders are looked up before anything is allocated; then the muxer context, video stream
// and audio stream are set up, and only then is the file opened and the header written. Failing
// before avio_open leaves no file; failing after it leaves the temporary file for State's
// destructor to remove.
std::expected<VideoWriter, std::string> VideoWriter::open(const fs::path& path,
                                                          VideoContainer container,
                                                          const VideoFormat& format) {
  // Our messages say what went wrong; the libraries' own lines would only repeat it.
  av_log_set_level(AV_LOG_QUIET);

  const ContainerRow& row = row_of(container);
  const AVCodec* video_codec = avcodec_find_encoder_by_name(row.video_codec);
  const AVCodec* audio_codec = avcodec_find_encoder_by_name(row.audio_codec);
  for (const auto& [codec, name] :
       {std::pair{video_codec, row.video_codec}, std::pair{audio_codec, row.audio_codec}}) {
    if (!codec) {
      return std::unexpected("cannot record " + display_path(path) +
                             ": FFmpeg's libraries here have no " + name + " encoder");
    }
  }

  auto state = std::make_unique<State>();
  state->path = path;
  // Appended as the platform's native string type, so the path is not converted through another
  // encoding.
  state->temporary = fs::path(path.native() + fs::path::string_type(".tmp"));
  state->container = container;
  state->format = format;
  state->packet = av_packet_alloc();
  if (!state->packet) return state->write_error(AVERROR(ENOMEM));

  const std::string temporary = state->temporary.string();
  if (const int e =
          avformat_alloc_output_context2(&state->muxer, nullptr, row.muxer, temporary.c_str());
      e < 0) {
    return state->write_error(e);
  }
  if (auto v = state->open_video(*video_codec); !v) return std::unexpected(v.error());
  if (auto a = state->open_audio(*audio_codec); !a) return std::unexpected(a.error());

  if (const int e = avio_open(&state->muxer->pb, temporary.c_str(), AVIO_FLAG_WRITE); e < 0)
    return state->write_error(e);
  // From here on State's destructor closes the file and, unless finish succeeds, removes it.
  state->file_open = true;
  AVDictionary* options = nullptr;
  // The index first, so that a browser plays the file before it has all of it.
  if (container == VideoContainer::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  // Opus begins before 0 by its encoder's delay; the pictures stay at the show's own times.
  if (container == VideoContainer::WebM) av_dict_set(&options, "avoid_negative_ts", "disabled", 0);
  const int header = avformat_write_header(state->muxer, &options);
  av_dict_free(&options);
  if (header < 0) return state->write_error(header);
  return VideoWriter(std::move(state));
}

std::expected<void, std::string> VideoWriter::write_picture(std::span<const std::uint32_t> pixels,
                                                            std::uint64_t step) {
  State& s = *state_;
  const auto width = static_cast<std::size_t>(s.format.width);
  const auto height = static_cast<std::size_t>(s.format.height);
  // Steps must rise strictly and the pixels must fill the frame; rows are read at a stride of
  // exactly width pixels.
  if (pixels.size() < width * height || static_cast<std::int64_t>(step) <= s.last_step) {
    return std::unexpected("cannot write " + display_path(s.path) + ": a picture out of place");
  }
  if (const int e = av_frame_make_writable(s.picture); e < 0) return s.write_error(e);
  if (s.convert) {
    const auto* source = reinterpret_cast<const std::uint8_t*>(pixels.data());
    // Four bytes per source pixel, rows packed with no padding.
    const int stride = s.format.width * 4;
    sws_scale(s.convert, &source, &stride, 0, s.format.height, s.picture->data,
              s.picture->linesize);
  } else {
    // Row by row, because the frame's linesize may be wider than the picture.
    for (std::size_t y = 0; y < height; ++y) {
      std::memcpy(s.picture->data[0] + static_cast<std::ptrdiff_t>(y) * s.picture->linesize[0],
                  pixels.data() + y * width, width * 4);
    }
  }
  s.picture->pts = static_cast<std::int64_t>(step);
  s.last_step = s.picture->pts;
  // Recording the step lets earlier waiting packets learn their duration in write_waiting.
  s.shown.push_back(s.picture->pts);
  if (const int e = avcodec_send_frame(s.video, s.picture); e < 0) return s.write_error(e);
  if (auto d = s.drain(s.video, s.video_stream); !d) return d;
  return s.write_waiting(std::nullopt);
}

std::expected<void, std::string> VideoWriter::write_sound(std::span<const float> samples) {
  State& s = *state_;
  s.pending_sound.insert(s.pending_sound.end(), samples.begin(), samples.end());
  const int size = audio_frame_size(*s.audio);
  // With a fixed frame size, full blocks are sent: 2500 pending with frame size 1024 gives two
  // frames and leaves 452. With a variable size, everything pending goes at once; with nothing
  // pending, block is 0 and nothing is sent.
  const std::size_t block = size > 0 ? static_cast<std::size_t>(size) : s.pending_sound.size();
  while (block > 0 && s.pending_sound.size() >= block) {
    if (auto sent = s.send_sound(block); !sent) return sent;
  }
  return {};
}

std::expected<std::uint64_t, std::string> VideoWriter::finish(std::uint64_t end_step) {
  State& s = *state_;
  // A leftover of 452 with frame size 1024, on an encoder without the small-last-frame capability,
  // goes out as 1024 samples, 572 of them silence.
  if (!s.pending_sound.empty()) {
    // A short last block where the encoder takes one, else filled up with silence.
    const bool short_last = s.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    const int size = audio_frame_size(*s.audio);
    const std::size_t count =
        short_last || size <= 0 ? s.pending_sound.size() : static_cast<std::size_t>(size);
    if (auto sent = s.send_sound(count); !sent) return std::unexpected(sent.error());
  }
  // A null frame flushes the encoder; draining then returns at EOF.
  if (const int e = avcodec_send_frame(s.audio, nullptr); e < 0) return s.write_error(e);
  if (auto d = s.drain(s.audio, s.audio_stream); !d) return std::unexpected(d.error());
  if (const int e = avcodec_send_frame(s.video, nullptr); e < 0) return s.write_error(e);
  // The video flush can release further packets into waiting, so the waiting list is written only
  // after it.
  if (auto d = s.drain(s.video, s.video_stream); !d) return std::unexpected(d.error());
  // With the end step given, every waiting picture gets its duration and is written.
  if (auto w = s.write_waiting(static_cast<std::int64_t>(end_step)); !w)
    return std::unexpected(w.error());
  if (const int e = av_write_trailer(s.muxer); e < 0) return s.write_error(e);
  if (const int e = avio_closep(&s.muxer->pb); e < 0) return s.write_error(e);

  std::error_code ec;
  // The size is taken from the temporary file before it replaces the output, and returned as the
  // bytes written.
  const std::uint64_t size = fs::file_size(s.temporary, ec);
  if (!ec) ec = platform::replace_file(s.temporary, s.path);
  if (ec) return std::unexpected("cannot write " + display_path(s.path) + ": " + ec.message());
  // Set only after the output is in place; on any earlier failure the destructor removes the
  // temporary file.
  s.finished = true;
  return size;
}

}  // namespace ot::tool
