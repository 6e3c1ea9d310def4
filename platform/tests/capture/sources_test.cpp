/*
 * Checks the real picture and sample sources behind simulated devices: a movie file played as a
 * camera, the same movie turned as a phone held upright would see it, a filter graph opened
 * through the device library, a live microphone, a movie's own audio track played to the end or
 * looped, and a microphone whose device is absent. Pictures are compared with OpenCV's own reading
 * of the same movie, and sound with a decoded copy of the movie's audio. Most devices run with
 * manual emission, so each test controls exactly how many reads happen.
 */
#include <plat/capture/sources.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/movie_probe.h>

#include "notice_log.h"

namespace plat::capture {
namespace {

// A sample movie with an audio track, shared by the file camera and file microphone tests.
const std::string face_video = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

// Mean absolute difference per channel of two BGR pictures of one size.
double difference(const cv::Mat& a_bgr, const cv::Mat& b_bgr) {
  // Needs pictures of equal size. The result is the mean absolute difference per channel averaged
  // over blue, green and red: 0 for identical pictures, 255 for the furthest apart.
  cv::Mat diff;
  cv::absdiff(a_bgr, b_bgr, diff);
  const cv::Scalar m = cv::mean(diff);
  return (m[0] + m[1] + m[2]) / 3;
}

// Frames are delivered as RGBA while cv::VideoCapture reads BGR, so frames are converted before
// comparing.
cv::Mat bgr_of(const media::SampleBufferRef& frame) {
  cv::Mat bgr;
  cv::cvtColor(testing::frame_rgba(frame), bgr, cv::COLOR_RGBA2BGR);
  return bgr;
}

class Sources : public testing::CaptureTest {
 protected:
  // Runs a session on a manual camera made from `spec` at its first format and captures
  // `count` frames.
  std::vector<media::SampleBufferRef> capture_frames(DeviceSpec spec, int count) {
    // Manual emission, so only the emit below produces frames.
    spec.emission = Emission::manual;
    sim::Registry::install({spec});
    const auto camera = sim::Registry::devices().front();
    const auto session = Session::make();
    const auto output = VideoDataOutput::make();
    const auto delegate = std::make_shared<testing::RecordingDelegate>();
    output->set_delegate(delegate, dispatch::Queue::serial("test.frames"));
    session->set_preset(Preset::input_priority());
    session->add_input(*DeviceInput::make(camera));
    session->add_output(output);
    session->start_running();
    EXPECT_TRUE(session->is_running());
    sim::emit(*camera, count);
    // EXPECT rather than ASSERT because this helper returns a value. A short wait still stops the
    // session and returns whatever arrived.
    EXPECT_TRUE(delegate->wait_for(count));
    session->stop_running();
    return delegate->buffers();
  }
};

TEST_F(Sources, AMovieFilePlaysAsACameraFrameByFrame) {
  auto spec = DeviceSpec::camera("file", Position::front, file_camera(face_video, Mount::as_sensor));
  // Sized to match the movie's own pictures, which the absdiff comparison requires.
  spec.formats = {Format::sized(720, 528)};
  const auto frames = capture_frames(spec, 6);
  cv::VideoCapture reference(face_video);
  ASSERT_TRUE(reference.isOpened());
  std::vector<cv::Mat> expected(frames.size());
  // Reads as many reference frames as were delivered, from the start of the file.
  for (auto& picture : expected) ASSERT_TRUE(reference.read(picture));
  for (size_t i = 0; i < frames.size(); ++i) {
    const cv::Mat got = bgr_of(frames[i]);
    EXPECT_LT(difference(got, expected[i]), 2.0) << "frame " << i;
    // Frame i must match its own reference better than the one three frames earlier, showing that
    // the camera steps through the file rather than repeating a picture.
    if (i >= 3) {
      EXPECT_GT(difference(got, expected[i - 3]), difference(got, expected[i])) << i;
    }
  }
}

TEST_F(Sources, APhoneHeldUprightSeesTheSceneTurnedAQuarterCounterClockwise) {
  auto spec = DeviceSpec::camera("file", Position::front, file_camera(face_video, Mount::portrait_phone));
  spec.formats = {Format::sized(1280, 720)};
  const auto frames = capture_frames(spec, 1);
  cv::VideoCapture reference(face_video);
  cv::Mat upright;
  ASSERT_TRUE(reference.read(upright));
  // The centre 9:16 of the upright scene, turned counter-clockwise, fills the 16:9 frame.
  const int width = upright.rows * 9 / 16;
  cv::Mat turned, expected;
  cv::rotate(upright(cv::Rect((upright.cols - width) / 2, 0, width, upright.rows)), turned,
             cv::ROTATE_90_COUNTERCLOCKWISE);
  // Scaled to the 1280 x 720 format. The looser 4.0 bound allows for differences in resampling.
  cv::resize(turned, expected, {1280, 720}, 0, 0, cv::INTER_AREA);
  EXPECT_LT(difference(bgr_of(frames[0]), expected), 4.0);
}

TEST_F(Sources, AFilterGraphOpensThroughTheDeviceLibraryLikeAWebcam) {
  // The lavfi input of the device library opens a filter graph as a live source, with no hardware.
  auto spec = DeviceSpec::camera(
      "lavfi", Position::back,
      device_camera("lavfi", "testsrc2=size=320x240:rate=30", Mount::as_sensor));
  const auto frames = capture_frames(spec, 3);
  for (const auto& frame : frames) {
    // Frames arrive at 640 x 480 rather than the graph's 320 x 240, so the delivered size comes
    // from the device's format.
    EXPECT_EQ(frame->image_buffer()->width(), 640);
    EXPECT_EQ(frame->image_buffer()->height(), 480);
    cv::Scalar mean, deviation;
    cv::meanStdDev(bgr_of(frame), mean, deviation);
    EXPECT_GT(deviation[0], 10);  // a test pattern, not a blank frame
  }
}

TEST_F(Sources, ALiveMicrophoneGivesBlocksOfPcm) {
  // A filter graph generating a 440 Hz sine at 44100 Hz serves as a live microphone.
  auto spec = DeviceSpec::microphone(
      "lavfi-mic", device_microphone("lavfi", "sine=frequency=440:sample_rate=44100"));
  spec.emission = Emission::manual;
  sim::Registry::install({spec});
  const auto mic = sim::Registry::devices().front();
  const auto session = Session::make();
  const auto output = AudioDataOutput::make();
  const auto delegate = std::make_shared<testing::RecordingDelegate>();
  output->set_delegate(delegate, dispatch::Queue::serial("test.audio"));
  session->add_input(*DeviceInput::make(mic));
  session->add_output(output);
  session->start_running();
  ASSERT_TRUE(session->is_running());
  sim::emit(*mic, 2);
  ASSERT_TRUE(delegate->wait_for(2));
  session->stop_running();
  for (const auto& buffer : delegate->buffers()) {
    EXPECT_EQ(buffer->sample_count(), 1024);
    EXPECT_EQ(buffer->format_description()->audio_description()->sample_rate, 44100);
    const int16_t* samples = buffer->audio_block()->int16_samples();
    ASSERT_NE(samples, nullptr);
    // A sine does not stay at zero, so a positive peak shows real samples rather than silence.
    EXPECT_NE(*std::max_element(samples, samples + 1024), 0);
  }
}

// The first channel of every block, in order.
std::vector<int16_t> first_channel(const std::vector<media::SampleBufferRef>& buffers) {
  // Blocks hold interleaved frames, so the first channel of frame f sits at index f * channels.
  std::vector<int16_t> samples;
  for (const auto& buffer : buffers) {
    const auto& block = *buffer->audio_block();
    for (int64_t frame = 0; frame < block.frame_count(); ++frame)
      samples.push_back(block.int16_samples()[frame * block.channels()]);
  }
  return samples;
}

// loop selects whether the file microphone restarts its track at the end; name labels the test
// instance.
struct FileDevicesCase {
  const char* name;
  bool loop;
};

class FileDevices : public Sources, public ::testing::WithParamInterface<FileDevicesCase> {};

// One movie file stands for both devices: its pictures through the file camera, its own audio
// track through the file microphone, read to the end of the track and past it.
TEST_P(FileDevices, DeliverTheMoviesPicturesAndItsWholeAudioTrack) {
  // Probes the movie for its audio format and decodes its track as the reference.
  const auto facts = testing::probe_movie(face_video);
  ASSERT_TRUE(facts && facts->audio());
  const std::vector<float> track = testing::decode_audio(face_video);
  ASSERT_GT(track.size(), 0u);
  // For example, a 5000-sample track gives 4 full blocks and a fifth block of 5000 % 1024 = 904
  // samples.
  const size_t full_blocks = track.size() / 1024;
  const size_t blocks = full_blocks + 1;  // the last one shorter, unless looping

  auto camera_spec =
      DeviceSpec::camera("file", Position::front, file_camera(face_video, Mount::as_sensor));
  camera_spec.formats = {Format::sized(720, 528)};
  camera_spec.emission = Emission::manual;
  auto mic_spec = DeviceSpec::microphone("file-mic", file_microphone(face_video, GetParam().loop));
  mic_spec.emission = Emission::manual;
  // Both devices read the same file independently.
  sim::Registry::install({camera_spec, mic_spec});
  const auto camera = sim::Registry::device("file");
  const auto mic = sim::Registry::device("file-mic");
  const auto session = Session::make();
  NoticeLog notices(session.get());
  const auto video = VideoDataOutput::make();
  const auto audio = AudioDataOutput::make();
  const auto pictures = std::make_shared<testing::RecordingDelegate>();
  const auto sound = std::make_shared<testing::RecordingDelegate>();
  video->set_delegate(pictures, dispatch::Queue::serial("test.frames"));
  audio->set_delegate(sound, dispatch::Queue::serial("test.audio"));
  session->set_preset(Preset::input_priority());
  session->add_input(*DeviceInput::make(camera));
  session->add_input(*DeviceInput::make(mic));
  session->add_output(video);
  session->add_output(audio);
  session->start_running();
  ASSERT_TRUE(session->is_running());

  // Two frames show that the camera runs alongside the microphone on the same file.
  sim::emit(*camera, 2);
  // Looping, four more reads take the track well into its second pass.
  const size_t extra_reads = GetParam().loop ? 4 : 1;
  // Without looping, the one read past the last block meets the end of the track.
  sim::emit(*mic, static_cast<int>(blocks + extra_reads));
  ASSERT_TRUE(pictures->wait_for(2));
  ASSERT_TRUE(settle());
  const auto buffers = sound->buffers();

  for (const auto& buffer : buffers) {
    const auto description = buffer->format_description()->audio_description();
    // Every block reports the movie's own rate and channel count.
    EXPECT_EQ(description->sample_rate, facts->audio()->sample_rate);
    EXPECT_EQ(description->channels_per_frame, static_cast<uint32_t>(facts->audio()->channels));
    EXPECT_EQ(buffer->audio_block()->channels(), facts->audio()->channels);
  }
  const std::vector<int16_t> delivered = first_channel(buffers);
  if (GetParam().loop) {
    // Every block whole; after the end of the track the microphone starts it again.
    ASSERT_EQ(buffers.size(), blocks + extra_reads);
    for (const auto& buffer : buffers) EXPECT_EQ(buffer->sample_count(), 1024);
    // Looping never ends the source, so only the started notice appears.
    EXPECT_TRUE(session->is_running());
    EXPECT_EQ(notices.names(), std::vector<std::string>{started});
  } else {
    // The whole track, its rest in a shorter last block; the read after it ends the source.
    ASSERT_EQ(buffers.size(), blocks);
    // The last block holds the remainder, for example 904 of 1024 in the 5000-sample case.
    EXPECT_EQ(buffers.back()->sample_count(), static_cast<int64_t>(track.size() % 1024));
    EXPECT_EQ(delivered.size(), track.size());
    // Reaching the end of the track stops the session with the source_ended code.
    EXPECT_FALSE(session->is_running());
    EXPECT_EQ(notices.names(), (std::vector<std::string>{started, runtime_error, stopped}));
    EXPECT_EQ(notices.error_codes(), std::vector<int>{static_cast<int>(ErrorCode::source_ended)});
  }
  // Both modes deliver at least the whole track. The first pass must match the reference within 2
  // steps of 16-bit quantisation, after scaling by 32768.
  ASSERT_GE(delivered.size(), track.size());
  for (size_t i = 0; i < track.size(); ++i)
    ASSERT_NEAR(delivered[i] / 32768.0, track[i], 2.0 / 32768) << "sample " << i;
  if (GetParam().loop) {
    // The track again from its start. The decoder carries its overlap from the track's end into
    // the first frame of the new pass, so the two agree closely rather than exactly.
    double difference = 0, signal = 0;
    // Over the second pass, sums the squared error against the start of the track and the
    // reference energy.
    for (size_t i = track.size(); i < delivered.size(); ++i) {
      const double expected = track[i - track.size()];
      difference += std::pow(delivered[i] / 32768.0 - expected, 2);
      signal += expected * expected;
    }
    EXPECT_GT(signal, 0);
    // The error energy must stay below 1% of the signal energy.
    EXPECT_LT(difference, 0.01 * signal);
  }
  session->stop_running();
}

// Names the two instances ToTheEnd and Looping, from each case's name.
INSTANTIATE_TEST_SUITE_P(Sources, FileDevices,
                         ::testing::Values(FileDevicesCase{"ToTheEnd", false},
                                           FileDevicesCase{"Looping", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sources, AMissingMicrophoneFailsTheStart) {
  // A microphone on an ALSA device that is not present. start_running must fail rather than run
  // without it.
  sim::Registry::install(
      {DeviceSpec::microphone("gone", device_microphone("alsa", "hw:97,0"))});
  const auto session = Session::make();
  session->add_input(*DeviceInput::make(sim::Registry::devices().front()));
  session->start_running();
  EXPECT_FALSE(session->is_running());
}

}  // namespace
}  // namespace plat::capture
