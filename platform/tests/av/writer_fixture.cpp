/*
 * Builds test clips by driving an AssetWriter directly. counter_buffer wraps a numbered counter
 * frame as a BGRA pixel buffer. write_clip adds an H.264 video input and, optionally, a mono 44.1
 * kHz AAC input, then starts a session at the spec's start time. It interleaves each video frame
 * with the audio chunks that begin before that frame ends, closes the session at the end of the
 * last frame, and hands the writer to finish.
 */
#include "writer_fixture.h"

#include <cstring>

namespace plat::av::testing {

std::shared_ptr<gfx::PixelBuffer> counter_buffer(int width, int height, int index) {
  return gfx::PixelBuffer::from_mat(counter_frame(width, height, index), gfx::PixelFormat::bgra32);
}

Finished write_clip(const std::string& path, const ClipSpec& spec) {
  auto writer = AssetWriter::make(fs::Url::file(path), spec.type).value();
  EXPECT_NE(writer, nullptr);
  // A null writer has already failed the EXPECT above; returning a default Finished lets the
  // caller's status check report it.
  if (!writer) return {};
  writer->set_should_optimize_for_network_use(spec.fast_start);
  writer->set_metadata(spec.metadata);
  auto video = WriterInput::make(media::MediaType::video, h264_settings(spec.width, spec.height));
  video->set_expects_media_data_in_real_time(true);
  video->set_transform(spec.transform);
  writer->add(video);
  std::shared_ptr<WriterInput> audio;
  if (spec.audio) {
    audio = WriterInput::make(media::MediaType::audio, aac_settings(44'100, 1));
    writer->add(audio);
  }
  EXPECT_TRUE(writer->start_writing());
  const media::Time start = media::Time::from_seconds(spec.start_seconds, 1'000'000'000);
  writer->start_session(start);
  // The frame duration uses a nanosecond timescale. At 30 fps it is about 33,333,333 ns, and
  // `start + frame * i` gives each frame's presentation time.
  const media::Time frame = media::Time::from_seconds(1 / spec.fps, 1'000'000'000);
  int64_t audio_frames = 0;
  // This is the sample count that covers the video exactly. For example, 30 frames at 30 fps give
  // 44,100 samples and 45 frames give 66,150.
  const int64_t audio_total = static_cast<int64_t>(spec.frames / spec.fps * 44'100);
  for (int i = 0; i < spec.frames; ++i) {
    const media::Time at = start + frame * i;
    EXPECT_TRUE(append_when_ready(
        *video, media::sim::make_video_buffer(counter_buffer(spec.width, spec.height, i), at, frame)));
    // Audio is appended while its next chunk starts before the end of frame i, so audio never runs
    // more than one chunk past the video already appended.
    while (audio && audio_frames < audio_total &&
           media::Time::make(audio_frames, 44'100) < frame * (i + 1)) {
      // Chunks hold 1024 samples, and the last one is cut short. For example, 44,100 samples make
      // 43 full chunks and one chunk of 68.
      const int64_t n = std::min<int64_t>(1024, audio_total - audio_frames);
      const auto buffer = media::sim::make_audio_buffer(
          {.frames = n, .presentation = start + media::Time::make(audio_frames, 44'100),
           .tone_hz = 440});
      EXPECT_TRUE(append_when_ready(*audio, buffer));
      audio_frames += n;
    }
  }
  writer->end_session(start + frame * spec.frames);
  return finish(*writer);
}

}  // namespace plat::av::testing
