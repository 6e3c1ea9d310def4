/*
 * Builds the recording tests' media: flat grey numbered frames drawn with OpenCV, readers that
 * recover the frame index and corner brightness from decoded pictures, a sine tone, and a writer
 * of small MP4 movies. write_movie creates its inputs with the capture engine's own video and
 * audio settings, so test clips are encoded through the same settings path as recordings. The
 * fixture points the file-system layer at a scratch sandbox before each test and resets every
 * simulator after it.
 */
#include "recording_fixture.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include <plat/av/pixel_buffer_adaptor.h>
#include <plat/av/sim.h>
#include <plat/base/os_version.h>
#include <plat/clock/sim.h>
#include <plat/fs/directories.h>
#include <plat/media/sim.h>
#include <plat/testing/writer_steps.h>

#include <molk_zuzo/capture_engine/capture_engine_audio_configuration.h>
#include <molk_zuzo/capture_engine/capture_engine_video_configuration.h>

namespace molk_zuzo::testing {

namespace {

// Levels run 25, 47, …, 223 for indices 0 to 9, 22 apart.
constexpr int kFirstLevel = 25;
constexpr int kLevelStep = 22;

double grey_level(int index) { return kFirstLevel + kLevelStep * (index % 10); }

cv::Mat grey_of(const plat::gfx::Image& image) {
  cv::Mat grey;
  cv::cvtColor(image.bitmap()->pixels(), grey, cv::COLOR_RGBA2GRAY);
  return grey;
}

}  // namespace

using plat::testing::append_when_ready;

std::shared_ptr<plat::gfx::PixelBuffer> numbered_frame(int width, int height, int index) {
  const double level = grey_level(index);
  cv::Mat picture(height, width, CV_8UC4, cv::Scalar(level, level, level, 255));
  // For the default 160x96 frame the marker is a 24-pixel square.
  const int marker = std::min(width, height) / 4;
  picture(cv::Rect(0, 0, marker, marker)).setTo(cv::Scalar(255, 255, 255, 255));
  // Blocks are a sixteenth of the width but at least 4 pixels, so 10 pixels at width 160; bits
  // stop at eight or when the next block would run past the right edge.
  const int block = std::max(4, width / 16);
  for (int bit = 0; bit < 8 && (bit + 1) * block <= width; ++bit) {
    // A set bit is drawn light (235) and a clear bit dark (5).
    const double shade = (index >> bit) & 1 ? 235 : 5;
    picture(cv::Rect(bit * block, height - block, block, block))
        .setTo(cv::Scalar(shade, shade, shade, 255));
  }
  return plat::gfx::PixelBuffer::from_mat(picture, plat::gfx::PixelFormat::bgra32);
}

int frame_number(const plat::gfx::Image& image) {
  const cv::Mat grey = grey_of(image);
  // An 8x8 patch at the centre, away from the marker and the bit blocks at the edges.
  const cv::Rect centre(grey.cols / 2 - 4, grey.rows / 2 - 4, 8, 8);
  const double level = cv::mean(grey(centre))[0];
  // A mean of 70 gives (70-25)/22 ≈ 2.05, so index 2, whose level 69 is within 22/3 ≈ 7.3, and 2
  // is returned. A mean of 36 rounds to 1, whose level is 47, 11 away, so -1 is returned.
  const int index = static_cast<int>(std::lround((level - kFirstLevel) / kLevelStep));
  if (index < 0 || index > 9 || std::abs(level - grey_level(index)) > kLevelStep / 3.0) return -1;
  return index;
}

double corner_luma(const plat::gfx::Image& image, int corner, int side) {
  const cv::Mat grey = grey_of(image);
  // Odd corners sit on the right, and corners 2 and 3 at the bottom.
  const int x = corner % 2 == 0 ? 0 : grey.cols - side;
  const int y = corner < 2 ? 0 : grey.rows - side;
  return cv::mean(grey(cv::Rect(x, y, side, side)))[0];
}

plat::media::SampleBufferRef numbered_sample(int width, int height, int index,
                                             plat::media::Time time) {
  return plat::media::sim::make_video_buffer(numbered_frame(width, height, index), time,
                                             plat::media::Time::make(1, 30));
}

plat::media::SampleBufferRef tone_sample(plat::media::Time time, int64_t frames) {
  return plat::media::sim::make_audio_buffer({.sample_rate = 44'100,
                                              .channels = 1,
                                              .frames = frames,
                                              .presentation = time,
                                              .tone_hz = 440});
}

plat::av::WriterStatus write_movie(const std::string& path, const MovieSpec& spec) {
  using plat::media::Time;
  auto writer = plat::av::AssetWriter::make(plat::fs::Url::file(path), plat::av::FileType::mp4).value();
  if (!writer) return plat::av::WriterStatus::failed;
  const Time frame = Time::make(1, 30);
  std::shared_ptr<plat::av::WriterInput> video;
  std::shared_ptr<plat::av::WriterInput> audio;
  if (spec.video) {
    CaptureEngineVideoConfiguration settings;
    video = plat::av::WriterInput::make(
        plat::media::MediaType::video,
        settings.avcapture_settings_dictionary(
            numbered_sample(spec.width, spec.height, 0, Time::zero()), nullptr));
    // The transform is stored with the video track, so tests can record clips with an orientation.
    video->set_transform(spec.transform);
    writer->add(video);
  }
  if (spec.audio) {
    CaptureEngineAudioConfiguration settings;
    audio = plat::av::WriterInput::make(
        plat::media::MediaType::audio,
        settings.avcapture_settings_dictionary(tone_sample(Time::zero()), nullptr));
    writer->add(audio);
  }
  if (!writer->start_writing()) return writer->status();
  writer->start_session(Time::zero());
  // Frame i is presented at i/30 s.
  for (int i = 0; video && i < spec.frames; ++i) {
    append_when_ready(*video, numbered_sample(spec.width, spec.height, i, frame * i));
  }
  // Audio matches the video's length: 6 frames give 44100·6/30 = 8820 PCM frames, written as eight
  // chunks of 1024 and a last one of 628.
  const int64_t audio_total = int64_t{44'100} * spec.frames / 30;
  for (int64_t done = 0; audio && done < audio_total; done += 1'024) {
    append_when_ready(*audio, tone_sample(Time::make(done, 44'100),
                                          std::min<int64_t>(1'024, audio_total - done)));
  }
  writer->end_session(frame * spec.frames);
  // finish waits until the writer is done and returns its final status.
  return plat::testing::finish(*writer).status;
}

void RecordingTest::SetUp() { plat::fs::sim::set_sandbox(sandbox_.path()); }

// Resets every simulator so injected failures, virtual time and sandbox settings do not carry into
// the next test.
void RecordingTest::TearDown() {
  plat::av::sim::reset();
  plat::media::sim::reset();
  plat::fs::sim::reset();
  plat::clock::sim::reset();
  plat::base::sim::reset();
}

// Resolved by the file-system layer, which SetUp points at the sandbox.
plat::fs::Url RecordingTest::documents(const std::string& name) const {
  return plat::fs::directory_url(plat::fs::Directory::documents).appending(name);
}

}  // namespace molk_zuzo::testing
