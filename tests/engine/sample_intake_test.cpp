/*
 * Tests how the engine takes in video frames and audio buffers and turns them into recorded clips.
 * The SampleIntake fixture starts an engine with a notice log on devices that emit only when told,
 * and it drives time by hand. capture_step advances the simulated clock by one frame, emits from
 * the microphone and then the current camera, and settles. pause_for_clip pauses, checks for one
 * completion and returns the path of the single clip the log saw. MovieCameraIntake replaces the
 * camera with a movie file, so recorded clips hold real pictures that can be probed and decoded
 * back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include <plat/capture/sim.h>
#include <plat/clock/clock.h>
#include <plat/clock/sim.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/movie_probe.h>
#include <plat/testing/wait.h>

#include "engine_under_test.h"
#include "notice_log.h"

namespace molk_zuzo {
namespace {

using plat::capture::sim::emit;

// The movie file that MovieCameraIntake plays as its back camera.
constexpr const char* movie_path = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

class SampleIntake : public plat::testing::CaptureTest {
 protected:
  // Starts an engine in `mode` with a notice log; frames come only when a test emits them.
  void start_engine(CaptureEngineCaptureMode mode = CaptureEngineCaptureMode::video) {
    // Each call replaces engine_ and log_, so a looping test gets a new engine and an empty log
    // each round; the loops stop and settle the old engine before calling this again.
    engine_ = EngineUnderTest::make();
    engine_->set_capture_mode(mode);
    log_ = testing::NoticeLog::attach_to(*engine_);
    ASSERT_TRUE(engine_->start().ok());
    ASSERT_TRUE(settle());
  }

  // One capture step a frame's duration later: a video frame and, when asked, an audio buffer.
  void capture_step(bool with_audio = true) {
    // The clock moves first, so each step's buffers are stamped one thirtieth of a second after
    // the last step's. Audio is emitted before the video frame of the same step.
    plat::clock::sim::advance(1.0 / 30);
    if (with_audio) emit(*microphone());
    emit(*engine_->current_device());
    ASSERT_TRUE(settle());
  }

  // Pauses, lets the end of the clip run and gives the path of the one clip that came back
  // (empty when none did).
  std::string pause_for_clip() {
    // Counted by the completion callback, which is expected to have run exactly once by the time
    // settle returns.
    int completions = 0;
    engine_->pause([&] { ++completions; });
    EXPECT_TRUE(settle());
    EXPECT_EQ(completions, 1);
    const auto clips = log_->clips();
    EXPECT_EQ(clips.size(), 1u);
    // With no clip or no url, the test failure is recorded and an empty path is returned, so
    // callers still get a string.
    const auto url = clips.empty() ? std::nullopt : clips.front()->url();
    EXPECT_TRUE(url.has_value());
    return url ? url->path() : std::string();
  }

  std::shared_ptr<EngineUnderTest> engine_;
  std::shared_ptr<testing::NoticeLog> log_;
};

TEST_F(SampleIntake, EveryFrameReachesTheHookInOrderOnTheSessionQueueAndSetsUpTheWriter) {
  start_engine();
  for (int i = 0; i < 6; ++i) capture_step();
  const auto hooked = log_->hooked_frames();
  ASSERT_EQ(hooked.size(), 6u);
  // Frames are numbered from zero in emission order, so hooks 0 through 5 mean none was dropped,
  // repeated or reordered.
  for (size_t i = 0; i < hooked.size(); ++i) EXPECT_EQ(hooked[i], int64_t(i));
  EXPECT_TRUE(log_->hook_always_on_session_queue());
  // The engine's last video frame is the last frame the hook saw.
  EXPECT_EQ(engine_->last_video_frame(), log_->last_hooked_frame());
  EXPECT_NE(engine_->last_audio_frame(), nullptr);
  // Not recording: the writer inputs exist, nothing is appended.
  const auto session = engine_->session();
  // Writer inputs are set up from the first buffers, even though nothing is being recorded.
  EXPECT_TRUE(session->is_video_setup());
  EXPECT_TRUE(session->is_audio_setup());
  EXPECT_EQ(log_->count("did_setup_video_in_session"), 1u);
  EXPECT_EQ(log_->count("did_setup_audio_in_session"), 1u);
  EXPECT_EQ(log_->count("did_append_video_sample_buffer"), 0u);
  EXPECT_FALSE(session->current_clip_has_started());
  engine_->stop();
}

TEST_F(SampleIntake, TheWriterInputsAreSetUpAnewAfterEachStart) {
  start_engine();
  capture_step();
  engine_->stop();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  capture_step();
  // Two starts give two set-ups, so the set-up does not survive a stop.
  EXPECT_EQ(log_->count("did_setup_video_in_session"), 2u);
  EXPECT_EQ(log_->count("did_setup_audio_in_session"), 2u);
  EXPECT_TRUE(engine_->session()->is_video_setup());
  engine_->stop();
}

TEST_F(SampleIntake, ASlowHookDelaysButNeverDropsOrReordersFrames) {
  start_engine(CaptureEngineCaptureMode::video_without_audio);
  // The hook holds the session queue on the first frame until the test lets it go; meanwhile
  // the capture fills its pool and waits.
  std::promise<void> release;
  // Tells the test that the hook is blocked on the first frame.
  std::atomic<bool> holding{false};
  log_->set_on_raw_frame(
      [&holding, held = release.get_future().share(), first = true](const auto&) mutable {
        // std::exchange lets only the first call block; every later frame passes straight through.
        if (!std::exchange(first, false)) return;
        holding = true;
        held.wait();
      });
  // Three pools' worth of frames are emitted while the first is held, so most of them must wait
  // rather than be dropped, and they must still arrive in order.
  constexpr int frames = 3 * plat::capture::VideoDataOutput::default_pool_size;
  plat::clock::sim::advance(1.0 / 30);
  emit(*back_camera(), frames);
  // The hook is released only once it is known to be blocking, so the held-queue path is really
  // exercised.
  ASSERT_TRUE(plat::testing::wait_until([&] { return holding.load(); }));
  release.set_value();
  ASSERT_TRUE(settle());
  const auto hooked = log_->hooked_frames();
  ASSERT_EQ(hooked.size(), size_t(frames));
  for (size_t i = 0; i < hooked.size(); ++i) EXPECT_EQ(hooked[i], int64_t(i));
  engine_->stop();
}

// In audio mode, microphone buffers neither become the last audio frame nor set up the writer.
TEST_F(SampleIntake, InAudioModeNoBufferIsHandled) {
  start_engine(CaptureEngineCaptureMode::audio);
  emit(*microphone(), 3);
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->last_audio_frame(), nullptr);
  EXPECT_EQ(log_->count("did_setup_audio_in_session"), 0u);
  engine_->stop();
}

// Without a session, record and pause only flip the flag; pause still calls its completion after
// the settle, and no notice is logged.
TEST_F(SampleIntake, RecordWithoutASessionOnlySetsTheFlagAndPauseStillCompletes) {
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  engine->record();
  EXPECT_TRUE(engine->is_recording());
  int completions = 0;
  engine->pause([&] { ++completions; });
  EXPECT_FALSE(engine->is_recording());
  ASSERT_TRUE(settle());
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(log->names().empty());
}

TEST_F(SampleIntake, RecordingStartedBeforeTheFirstAudioBeginsItsClipOnceTheAudioInputExists) {
  start_engine();
  // Trace: one video-only step before record and two after it begin no clip and append or skip
  // nothing. The next two steps, which carry audio, begin the clip once and append both frames, so
  // the two earlier frames are not in the clip.
  capture_step(false);
  engine_->record();
  capture_step(false);
  capture_step(false);
  EXPECT_EQ(log_->count("did_start_clip_in_session"), 0u);
  EXPECT_EQ(log_->count("did_append_video_sample_buffer"), 0u);
  EXPECT_EQ(log_->count("did_skip_video_sample_buffer"), 0u);
  capture_step();
  capture_step();
  EXPECT_EQ(log_->count("did_start_clip_in_session"), 1u);
  EXPECT_EQ(log_->appended_frames().size(), 2u);
  // The written file has both a video and an audio track.
  const auto facts = plat::testing::probe_movie(pause_for_clip());
  ASSERT_TRUE(facts.has_value());
  EXPECT_NE(facts->video(), nullptr);
  EXPECT_NE(facts->audio(), nullptr);
  engine_->stop();
}

TEST_F(SampleIntake, ARequestedClipThatWasWithdrawnPausedOrOutlivedItsSessionNeverBegins) {
  struct Case {
    const char* name;
    std::function<void(CaptureEngine&)> after_record;
    bool still_recording;
  };
  // Each case undoes the request before any frame arrives. Withdrawing and restarting keep the
  // recording flag on, while pausing clears it.
  const Case cases[] = {
      {"withdrawn", [](CaptureEngine& engine) { EXPECT_TRUE(engine.withdraw_clip_request()); },
       true},
      {"paused", [](CaptureEngine& engine) { engine.pause(); }, false},
      {"stopped and started again",
       [this](CaptureEngine& engine) {
         engine.stop();
         ASSERT_TRUE(settle());
         ASSERT_TRUE(engine.start().ok());
         ASSERT_TRUE(settle());
       },
       true},
  };
  for (const auto& [name, after_record, still_recording] : cases) {
    SCOPED_TRACE(name);
    // Each round gets a new engine; the previous round stopped and settled its own.
    start_engine(CaptureEngineCaptureMode::video_without_audio);
    engine_->record();
    after_record(*engine_);
    for (int i = 0; i < 3; ++i) capture_step(false);
    EXPECT_EQ(engine_->is_recording(), still_recording);
    EXPECT_EQ(log_->count("did_start_clip_in_session"), 0u);
    EXPECT_EQ(log_->count("did_append_video_sample_buffer"), 0u);
    EXPECT_FALSE(engine_->session()->current_clip_has_started());
    // Afterwards no request is left to withdraw.
    EXPECT_FALSE(engine_->withdraw_clip_request());
    engine_->stop();
    ASSERT_TRUE(settle());
  }
}

TEST_F(SampleIntake, ARequestedClipBeginsOnceAndAClipEndedThroughTheSessionIsNotBegunAgain) {
  start_engine(CaptureEngineCaptureMode::video_without_audio);
  engine_->record();
  capture_step(false);
  capture_step(false);
  // Two frames after record are enough to begin the clip.
  ASSERT_TRUE(engine_->session()->current_clip_has_started());
  // Ending the clip through the session, not through pause, leaves the engine recording. Yet the
  // three later frames begin no new clip, and appends stay at 2.
  engine_->session()->end_clip(nullptr);
  ASSERT_TRUE(settle());
  for (int i = 0; i < 3; ++i) capture_step(false);
  EXPECT_TRUE(engine_->is_recording());
  EXPECT_EQ(log_->count("did_start_clip_in_session"), 1u);
  EXPECT_EQ(log_->appended_frames().size(), 2u);
  EXPECT_FALSE(engine_->session()->current_clip_has_started());
  engine_->stop();
}

TEST_F(SampleIntake, AppendsAreSpacedAtLeastFourMillisecondsApart) {
  start_engine(CaptureEngineCaptureMode::video_without_audio);
  capture_step(false);
  engine_->record();
  capture_step(false);
  // Sleeps are counted from here, so only the spacing waits of the next two appends are measured.
  const auto sleeps_before = plat::clock::sim::sleeps().size();
  // The next frame arrives 1 ms after the previous append finished: it waits 3 ms.
  plat::clock::sim::advance(0.001);
  emit(*back_camera());
  ASSERT_TRUE(settle());
  const auto sleeps = plat::clock::sim::sleeps();
  ASSERT_EQ(sleeps.size(), sleeps_before + 1);
  EXPECT_NEAR(sleeps.back(), 0.003, 1e-6);
  // One 5 ms later does not wait.
  plat::clock::sim::advance(0.005);
  emit(*back_camera());
  ASSERT_TRUE(settle());
  EXPECT_EQ(plat::clock::sim::sleeps().size(), sleeps_before + 1);
  // Three appends: the step after record and the two timed frames, only the first of which waited.
  EXPECT_EQ(log_->count("did_append_video_sample_buffer"), 3u);
  engine_->pause();
  engine_->stop();
}

// Installs only two devices, a movie-backed back camera and a synthetic microphone, both emitting
// only when told.
class MovieCameraIntake : public SampleIntake {
 protected:
  MovieCameraIntake() {
    plat::capture::sim::Registry::install({
        [] {
          auto camera = plat::capture::DeviceSpec::camera(
              "back-camera", plat::capture::Position::back,
              plat::capture::file_camera(movie_path, plat::capture::Mount::as_sensor));
          camera.emission = plat::capture::Emission::manual;
          return camera;
        }(),
        [] {
          auto microphone = plat::capture::DeviceSpec::microphone(
              "microphone", plat::capture::synthetic_microphone(440));
          microphone.emission = plat::capture::Emission::manual;
          return microphone;
        }(),
    });
  }
};

TEST_F(MovieCameraIntake, ARecordedClipDecodesBackWithEveryAppendedFrameAndItsAudio) {
  start_engine();
  capture_step();
  engine_->record();
  for (int i = 0; i < 20; ++i) capture_step();
  const auto path = pause_for_clip();
  EXPECT_FALSE(engine_->is_recording());
  const auto names = log_->names();
  // No did_complete_session follows the clip's notice, so a pause ends the clip but not the
  // session.
  const auto clip_notice = std::find(names.begin(), names.end(), "did_complete_clip");
  EXPECT_EQ(std::find(clip_notice, names.end(), "did_complete_session"), names.end());
  // Every append and the clip's end were reported on the main queue.
  for (const auto& name : log_->names_off_main()) EXPECT_EQ(name.find("did_append"), std::string::npos);

  const auto appended = log_->appended_frames().size();
  // Twenty steps after record give twenty appends, and the step before record adds none. Decoding
  // the file must give back that same number of frames.
  EXPECT_EQ(appended, 20u);
  const auto facts = plat::testing::probe_movie(path);
  ASSERT_TRUE(facts.has_value());
  ASSERT_NE(facts->video(), nullptr);
  ASSERT_NE(facts->audio(), nullptr);
  EXPECT_EQ(plat::testing::decode_video_luma(path).size(), appended);
  EXPECT_FALSE(plat::testing::decode_audio(path).empty());
  engine_->stop();
}

TEST_F(MovieCameraIntake, RecordingStartedBeforeTheFirstFrameBeginsItsClipWithThatFrame) {
  for (const auto mode :
       {CaptureEngineCaptureMode::video, CaptureEngineCaptureMode::video_without_audio}) {
    // Audio is emitted only in the mode that records it, and the probe below expects an audio
    // track only then.
    const bool with_audio = mode == CaptureEngineCaptureMode::video;
    SCOPED_TRACE(with_audio ? "video" : "video without audio");
    start_engine(mode);
    plat::log::sim::Capture console;
    engine_->record();
    // Recording before any frame begins no clip. The first of the six frames begins it, so all six
    // are appended and decoded.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(engine_->is_recording());
    EXPECT_EQ(log_->count("did_start_clip_in_session"), 0u);
    EXPECT_FALSE(engine_->session()->current_clip_has_started());

    for (int i = 0; i < 6; ++i) capture_step(with_audio);
    const auto path = pause_for_clip();
    EXPECT_EQ(log_->count("did_start_clip_in_session"), 1u);
    EXPECT_EQ(log_->appended_frames().size(), 6u);
    // Neither mode may print a writer error line.
    for (const auto& line : console.printed())
      EXPECT_EQ(line.find("writer encountered an error"), std::string::npos) << line;
    const auto facts = plat::testing::probe_movie(path);
    ASSERT_TRUE(facts.has_value());
    ASSERT_NE(facts->video(), nullptr);
    EXPECT_EQ(facts->audio() != nullptr, with_audio);
    EXPECT_EQ(plat::testing::decode_video_luma(path).size(), 6u);
    engine_->stop();
    ASSERT_TRUE(settle());
  }
}

TEST_F(MovieCameraIntake, TheMaximumDurationEndsTheClipAndTheSession) {
  start_engine();
  // A limit of 1/5 s at 1/30 s per step is about six frames. The loop bound of 12 is only a cap,
  // and the loop stops as soon as recording ends.
  engine_->video_configuration()->set_maximum_capture_duration(plat::media::Time::make(1, 5));
  capture_step();
  engine_->record();
  for (int i = 0; i < 12 && engine_->is_recording(); ++i) capture_step();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine_->is_recording());
  const auto names = log_->names();
  const auto clip_notice = std::find(names.begin(), names.end(), "did_complete_clip");
  ASSERT_NE(clip_notice, names.end());
  // Reaching the limit also ends the session, and that notice comes after the clip's.
  EXPECT_NE(std::find(clip_notice, names.end(), "did_complete_session"), names.end());
  const auto url = log_->clips().front()->url();
  ASSERT_TRUE(url.has_value());
  const auto facts = plat::testing::probe_movie(url->path());
  ASSERT_TRUE(facts.has_value());
  // The file must last at least 0.2 s minus one frame, about 0.167 s.
  EXPECT_GE(facts->duration_seconds, 0.2 - 1.0 / 30);
  engine_->stop();
}

TEST_F(MovieCameraIntake, AStopWithAnOpenClipLeavesAPlayableFile) {
  start_engine();
  capture_step();
  engine_->record();
  for (int i = 0; i < 8; ++i) capture_step();
  // The url is read before stop, while the session still exists.
  const auto url = engine_->session()->url();
  ASSERT_TRUE(url.has_value());
  engine_->stop();
  ASSERT_TRUE(settle());
  const auto facts = plat::testing::probe_movie(url->path());
  ASSERT_TRUE(facts.has_value());
  ASSERT_NE(facts->video(), nullptr);
  EXPECT_EQ(plat::testing::decode_video_luma(url->path()).size(),
            log_->appended_frames().size());
  // Stop finishes the file without a did_complete_clip notice, and the file still holds every
  // appended frame.
  EXPECT_EQ(log_->count("did_complete_clip"), 0u);
}

TEST_F(SampleIntake, CustomRenderingAsksTheDelegateAndSwitchingDropsTheCustomBuffer) {
  start_engine(CaptureEngineCaptureMode::video_without_audio);
  engine_->set_is_video_custom_context_rendering_enabled(true);
  capture_step(false);
  engine_->record();
  capture_step(false);
  capture_step(false);
  // Both frames after record went to the delegate for custom rendering, and the latest such call
  // ran off the main queue.
  EXPECT_EQ(log_->count("render_to_custom_context_with_image_buffer"), 2u);
  EXPECT_EQ(log_->names_off_main().back(), "render_to_custom_context_with_image_buffer");
  EXPECT_EQ(log_->count("did_append_video_sample_buffer"), 2u);
  // The image buffer is unlocked again after rendering.
  EXPECT_FALSE(log_->last_hooked_frame()->image_buffer()->is_locked());

  engine_->set_video_custom_context_image_buffer(log_->last_hooked_frame()->image_buffer());
  EXPECT_NE(engine_->video_custom_context_image_buffer(), nullptr);
  engine_->set_is_video_custom_context_rendering_enabled(false);
  // Turning custom rendering off drops the buffer that was set just before.
  EXPECT_EQ(engine_->video_custom_context_image_buffer(), nullptr);
  engine_->pause();
  engine_->stop();
}

}  // namespace
}  // namespace molk_zuzo
