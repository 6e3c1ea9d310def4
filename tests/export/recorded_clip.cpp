/*
 * Records test clips by driving a CaptureEngineSession on its own serial queue, with setup and
 * every append run through queue->sync. Video frames are counter frames or a still picture at 30 a
 * second. A 440 Hz mono tone is appended in blocks of up to 1024 samples so that it keeps pace
 * with the video. end_clip ends the recording, and the main loop runs until its callback has come.
 * ExportTest points the file-system simulation at its scratch sandbox in SetUp and resets every
 * simulation in TearDown.
 */
#include "recorded_clip.h"

#include <future>

#include <plat/av/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/imageio/sim.h>
#include <plat/media/sim.h>
#include <plat/testing/deadline.h>
#include <plat/testing/movie_probe.h>
#include <plat/testing/settle.h>
#include <plat/testing/wait.h>

#include <molk_zuzo/capture_engine/capture_engine_audio_configuration.h>
#include <molk_zuzo/capture_engine/capture_engine_video_configuration.h>
#include <molk_zuzo/recording/capture_engine_session.h>

namespace molk_zuzo::testing {
namespace {

using plat::media::Time;

// The tone's rate; tone_sample counts `first` and `frames` in samples at this rate.
constexpr int kSampleRate = 44'100;
constexpr int64_t kToneBlock = 1'024;

// Frame `index` is presented at index/30 s and lasts 1/30 s. A set picture is cloned for each
// frame, so no two buffers share pixels.
plat::media::SampleBufferRef frame_sample(const ClipSpec& spec, int index) {
  return plat::media::sim::make_video_buffer(
      plat::gfx::PixelBuffer::from_mat(
          spec.picture.empty() ? plat::testing::counter_frame(spec.width, spec.height, index)
                               : spec.picture.clone(),
          plat::gfx::PixelFormat::bgra32),
      Time::make(index, 30), Time::make(1, 30));
}

// Presentation is first/44100 s. For example, first = 2048 starts the block at about 46 ms.
plat::media::SampleBufferRef tone_sample(int64_t first, int64_t frames) {
  return plat::media::sim::make_audio_buffer({.sample_rate = kSampleRate,
                                              .channels = 1,
                                              .frames = frames,
                                              .presentation = Time::make(first, kSampleRate),
                                              .tone_hz = 440});
}

}  // namespace

plat::fs::Url record_clip(const std::string& directory, const ClipSpec& spec) {
  plat::dispatch::SpecificKey key;
  const auto queue = plat::dispatch::Queue::serial("test.CaptureSession");
  queue->set_specific(key);
  const auto session = CaptureEngineSession::make(queue, key);
  session->set_output_directory(directory);
  const auto video_configuration = std::make_shared<CaptureEngineVideoConfiguration>();
  const auto audio_configuration = std::make_shared<CaptureEngineAudioConfiguration>();
  audio_configuration->set_channels_count(1);
  // Video and audio are set up from a first sample of each kind, and the clip begins in the same
  // queue turn.
  queue->sync([&] {
    if (spec.video) {
      const auto first = frame_sample(spec, 0);
      EXPECT_TRUE(
          session->setup_video(video_configuration->avcapture_settings_dictionary(first, nullptr),
                               video_configuration, first->format_description()));
    }
    if (spec.audio) {
      const auto tone = tone_sample(0, kToneBlock);
      EXPECT_TRUE(
          session->setup_audio(audio_configuration->avcapture_settings_dictionary(tone, nullptr),
                               audio_configuration, tone->format_description()));
    }
    session->begin_clip();
  });
  // The whole clip's samples at 30 frames a second: the default 30 frames give 44100.
  const int64_t audio_total = int64_t{kSampleRate} * spec.frames / 30;
  int64_t audio_written = 0;
  for (int i = 0; i < spec.frames; ++i) {
    if (spec.video) {
      EXPECT_TRUE(plat::testing::wait_until([&] { return session->is_video_ready(); }));
      queue->sync([&] {
        session->append_video(frame_sample(spec, i), nullptr, Time::make(1, 30),
                              [](bool appended) { EXPECT_TRUE(appended); });
      });
    }
    // The tone up to the end of this frame.
    while (spec.audio &&
           audio_written < std::min(audio_total, int64_t{kSampleRate} * (i + 1) / 30)) {
      // A block is capped only by the samples still missing from the whole clip, not by this
      // frame's target, so the tone can run up to a block ahead. After frame 0 (target 1470),
      // blocks reach 1024 and then 2048. After frame 1 (target 2940), they reach 3072.
      const int64_t frames = std::min(kToneBlock, audio_total - audio_written);
      EXPECT_TRUE(plat::testing::wait_until([&] { return session->is_audio_ready(); }));
      // The append reports through a callback, so the promise makes each block wait until its
      // write is confirmed before the next one is counted.
      std::promise<bool> written;
      queue->sync([&] {
        session->append_audio(tone_sample(audio_written, frames),
                              [&](bool ok) { written.set_value(ok); });
      });
      EXPECT_TRUE(written.get_future().get());
      audio_written += frames;
    }
  }
  std::optional<plat::fs::Url> url;
  bool ended = false;
  // The callback may bring no clip; `url` then stays empty and the check below fails the test.
  session->end_clip([&](std::shared_ptr<CaptureEngineClip> clip, std::optional<plat::base::Error>) {
    ended = true;
    if (clip) url = clip->url();
  });
  // end_clip's callback needs the main loop, so the loop runs until `ended` is set or the patient
  // deadline passes.
  EXPECT_TRUE(plat::dispatch::MainLoop::run_until([&] { return ended; },
                                                  plat::testing::patient_seconds(60)));
  EXPECT_TRUE(url.has_value());
  // After a failed recording, a URL in the directory is still returned, so callers go on without a
  // crash while the test is already failed.
  return url.value_or(plat::fs::Url::file(directory + "/none.mp4"));
}

void ExportTest::SetUp() { plat::fs::sim::set_sandbox(sandbox_.path()); }

void ExportTest::TearDown() {
  // Outstanding work must settle before the simulations are reset beneath it.
  EXPECT_TRUE(plat::testing::settle(60));
  plat::av::sim::reset();
  plat::imageio::sim::reset();
  plat::media::sim::reset();
  plat::clock::sim::reset();
  plat::fs::sim::reset();
}

plat::fs::Url ExportTest::documents(const std::string& name) const {
  return plat::fs::directory_url(plat::fs::Directory::documents).appending(name);
}

// Each name gets its own sandbox directory, created first, so that the session can write there.
plat::fs::Url ExportTest::clip(const std::string& name, const ClipSpec& spec) {
  const std::string directory = sandbox_.path() + "/" + name;
  EXPECT_TRUE(plat::fs::create_directories(directory).ok());
  return record_clip(directory, spec);
}

}  // namespace molk_zuzo::testing
