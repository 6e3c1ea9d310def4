/*
 * Tests the notices a running engine sends its delegate when platform events arrive: start and
 * stop, interruptions, the app entering the background, runtime errors, device orientation
 * changes, and a file source running out. The RunningEngine fixture supplies a started engine_ and
 * a notice log_. step() advances the simulated clock by one 1/30 s frame, emits one microphone and
 * one camera sample, and settles; record_a_few_frames() starts recording over such steps, then
 * clears the log so each test sees only what follows.
 */
#include <gtest/gtest.h>

#include <plat/capture/notices.h>
#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/log/log.h>
#include <plat/notify/center.h>
#include <plat/testing/capture_fixture.h>
#include <plat/ui/application.h>
#include <plat/ui/device.h>

#include "running_engine.h"

namespace molk_zuzo {
namespace {

using Names = std::vector<std::string>;

class SessionNotices : public testing::RunningEngine {
 protected:
  // Sets up the writer inputs, then records a few frames with their audio.
  void record_a_few_frames() {
    // One step before record() and three after it; at least one frame must have been appended
    // before the log is cleared.
    step();
    engine_->record();
    for (int i = 0; i < 3; ++i) step();
    ASSERT_GE(log_->appended_frames().size(), 1u);
    log_->clear();
  }

  void step() {
    // One thirtieth of a second per step, so each step carries one frame's worth of time.
    plat::clock::sim::advance(1.0 / 30);
    plat::capture::sim::emit(*microphone());
    plat::capture::sim::emit(*back_camera());
    ASSERT_TRUE(settle());
  }

};

// Stop, start and stop again: the first session_did_stop precedes the first session_did_start,
// another session_did_stop follows, and neither notice is ever delivered off the main queue.
TEST_F(SessionNotices, RunningAndStoppedReachTheDelegateOnTheMainQueueInOrder) {
  engine_->stop();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  engine_->stop();
  ASSERT_TRUE(settle());
  const auto names = log_->names();
  const auto stop = std::find(names.begin(), names.end(), "session_did_stop");
  const auto start = std::find(names.begin(), names.end(), "session_did_start");
  ASSERT_NE(stop, names.end());
  ASSERT_NE(start, names.end());
  // Iterator comparison: earlier in the log means earlier delivery.
  EXPECT_LT(stop, start);
  EXPECT_EQ(std::find(start, names.end(), "session_did_stop") != names.end(), true);
  for (const auto& name : log_->names_off_main()) {
    EXPECT_NE(name, "session_did_start");
    EXPECT_NE(name, "session_did_stop");
  }
}

// Without recording, an interruption gives only the interrupted and ended notices; while
// recording, session_did_stop comes before the interruption notice.
TEST_F(SessionNotices, AnInterruptionWhileRecordingReportsTheStopFirst) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording);
    if (recording) record_a_few_frames();
    plat::capture::sim::interrupt(*engine_->capture_session());
    ASSERT_TRUE(settle());
    plat::capture::sim::end_interruption(*engine_->capture_session());
    ASSERT_TRUE(settle());
    const Names expected =
        recording ? Names{"session_did_stop", "session_was_interrupted", "session_interruption_ended"}
                  : Names{"session_was_interrupted", "session_interruption_ended"};
    EXPECT_EQ(log_->names(), expected);
    log_->clear();
  }
}

// Going to the background and back without recording posts nothing; while recording, the
// background notice stops recording, gives only did_complete_clip, and leaves no clip started.
TEST_F(SessionNotices, EnteringTheBackgroundWhileRecordingEndsTheClip) {
  auto& center = plat::notify::Center::shared();
  center.post(plat::ui::application_did_enter_background);
  center.post(plat::ui::application_will_enter_foreground);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(log_->names().empty());

  record_a_few_frames();
  center.post(plat::ui::application_did_enter_background);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine_->is_recording());
  EXPECT_EQ(log_->names(), Names{"did_complete_clip"});
  EXPECT_FALSE(engine_->session()->current_clip_has_started());
}

// Only the runtime error code -11837 prints the background line; the other two codes print
// nothing, the engine keeps running and the delegate hears nothing.
TEST_F(SessionNotices, OnlyTheBackgroundRuntimeErrorWritesALine) {
  const std::string line = "CaptureEngine, error, media services are not available in the background";
  const auto lines_for = [&](int code, int notices) {
    plat::log::sim::Capture console;
    for (int i = 0; i < notices; ++i)
      plat::capture::sim::post_runtime_error(*engine_->capture_session(), code);
    EXPECT_TRUE(settle());
    const auto printed = console.printed();
    return std::count(printed.begin(), printed.end(), line);
  };
  // Every live engine hears every session's notices (the shared one too, when a test made it), so
  // the lines are counted per notice.
  const auto per_notice = lines_for(-11837, 1);
  EXPECT_GE(per_notice, 1);
  // If one notice prints n lines, two notices must print exactly 2n.
  EXPECT_EQ(lines_for(-11837, 2), 2 * per_notice);
  for (const int code : {-11800, -11819}) EXPECT_EQ(lines_for(code, 1), 0) << code;
  EXPECT_TRUE(engine_->is_running());
  EXPECT_TRUE(log_->names().empty());
}

// Checked straight after the post with no settle: with updates on, the empty recording session's
// video set-up is reset; with updates off it is kept.
TEST_F(SessionNotices, OrientationNoticesResetAnEmptyRecordingSessionOnlyWhenAsked) {
  for (const bool updates : {false, true}) {
    SCOPED_TRACE(updates);
    step();
    // Each round's step sets the video up again, so the second round starts from the same state.
    ASSERT_TRUE(engine_->session()->is_video_setup());
    engine_->set_automatically_updates_device_orientation(updates);
    plat::notify::Center::shared().post(plat::ui::device_orientation_did_change);
    EXPECT_EQ(engine_->session()->is_video_setup(), !updates);
  }
  // Posted from the session queue itself, the notice is handled there at once: the reset (or its
  // absence) is visible before the posting block ends.
  for (const bool updates : {false, true}) {
    SCOPED_TRACE(updates);
    step();
    ASSERT_TRUE(engine_->session()->is_video_setup());
    engine_->set_automatically_updates_device_orientation(updates);
    bool setup_after_post = false;
    engine_->on_session_queue([&] {
      plat::notify::Center::shared().post(plat::ui::device_orientation_did_change);
      setup_after_post = engine_->session()->is_video_setup();
    });
    EXPECT_EQ(setup_after_post, !updates);
  }
}

// A file-backed camera with manual emission is emitted 50 frames at a time until the session is
// gone; exactly one session_did_stop results and a fresh start runs again.
TEST_F(SessionNotices, ASourceThatEndsTearsTheSessionDown) {
  engine_->stop();
  ASSERT_TRUE(settle());
  plat::capture::sim::Registry::install(
      {[] {
         auto camera = plat::capture::DeviceSpec::camera(
             "back-camera", plat::capture::Position::back,
             plat::capture::file_camera("/usr/share/doc/opencv-doc/examples/data/Megamind.avi",
                                        plat::capture::Mount::as_sensor, false));
         camera.emission = plat::capture::Emission::manual;
         return camera;
       }()});
  // Video without audio, because the installed device list has no microphone.
  engine_->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  log_->clear();
  const auto camera = plat::capture::sim::Registry::device("back-camera");
  while (engine_->capture_session_exists()) {
    plat::clock::sim::advance(1.0 / 30);
    plat::capture::sim::emit(*camera, 50);
    ASSERT_TRUE(settle());
  }
  EXPECT_EQ(log_->count("session_did_stop"), 1u);
  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine_->is_running());
}

}  // namespace
}  // namespace molk_zuzo
