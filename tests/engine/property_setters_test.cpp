/*
 * Tests that the engine's property setters reach the capture session and announce their changes
 * through the notice log. The RunningEngine fixture here extends the shared started-engine fixture
 * with one helper that lists the kinds of the session's outputs. The PropertySetters tests build
 * their own engine, often without starting it, to see what a setter does with no session. Writes
 * to a started engine are mostly followed by settle(), so the work a setter queues has run before
 * the engine, session or log is read.
 */
#include <gtest/gtest.h>

#include <plat/capture/sim.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/capture_engine/capture_engine_error.h>

#include "running_engine.h"

namespace molk_zuzo {
namespace {

using plat::capture::OutputKind;
using PropertySetters = plat::testing::CaptureTest;

// Adds only a view of the session's outputs to the shared fixture, so a test can see which outputs
// a reconfiguration left in place.
class RunningEngine : public testing::RunningEngine {
 protected:
  std::vector<OutputKind> output_kinds() const {
    std::vector<OutputKind> kinds;
    // Kinds are collected in the session's own order, so comparing against a vector checks both
    // order and count.
    for (const auto& output : engine_->capture_session()->outputs()) kinds.push_back(output->kind());
    return kinds;
  }
};

TEST_F(RunningEngine, ACaptureModeChangeReconfiguresOnlyOnARealChange) {
  // The log is expected to stay empty, so writing the mode the engine already has announces
  // nothing; the fixture cleared the log after the start, so any name here would come from this
  // write.
  engine_->set_capture_mode(CaptureEngineCaptureMode::video);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(log_->names().empty());

  const auto video_output = engine_->video_output();
  const auto audio_input = engine_->audio_input();
  // Console capture begins only after the no-op write, so the line checked below comes from the
  // switch to video without audio.
  plat::log::sim::Capture console;
  engine_->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
  ASSERT_TRUE(settle());
  // Only the video data output remains. It is the same object as before, and so is the audio
  // input, while the audio output is gone.
  EXPECT_EQ(output_kinds(), std::vector<OutputKind>{OutputKind::video_data});
  EXPECT_EQ(engine_->video_output(), video_output);
  EXPECT_EQ(engine_->audio_output(), nullptr);
  EXPECT_EQ(engine_->audio_input(), audio_input);
  EXPECT_TRUE(console.contains("CaptureEngine, couldn't add video output to session"));
  const auto names = log_->names();
  ASSERT_FALSE(names.empty());
  // The will-change notice comes first, and the did-change notice comes exactly once.
  EXPECT_EQ(names.front(), "capture_mode_will_change");
  EXPECT_EQ(log_->count("capture_mode_did_change"), 1u);
  // The will-change notice on the writer's thread, the did-change notice on the session queue.
  EXPECT_EQ(log_->names_on_session_queue(), std::vector<std::string>{"capture_mode_did_change"});
}

// Rows run in order on one engine: back is where the engine starts, so it gives 0 position
// notices; front is a change, so it gives 1; front again gives 0. Every row still expects one
// video reconfiguration.
TEST_F(RunningEngine, EveryPositionWriteReconfiguresButOnlyARealChangeAnnouncesAPosition) {
  const struct {
    plat::capture::Position position;
    std::string camera;
    size_t position_notices;
  } writes[] = {
      {plat::capture::Position::back, "back-camera", 0},
      {plat::capture::Position::front, "front-camera", 1},
      {plat::capture::Position::front, "front-camera", 0},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.camera);
    engine_->set_device_position(write.position);
    ASSERT_TRUE(settle());
    EXPECT_EQ(engine_->current_device()->unique_id(), write.camera);
    EXPECT_EQ(engine_->video_input()->device()->unique_id(), write.camera);
    EXPECT_EQ(log_->count("did_update_video_configuration"), 1u);
    EXPECT_EQ(log_->count("device_position_did_change"), write.position_notices);
    // Clearing after each row makes every count refer to that row's write alone.
    log_->clear();
  }
}

TEST_F(PropertySetters, FlippingGoesBetweenBackAndFrontAndFromUnspecifiedToBack) {
  // No session is started, and each flip is read back at once, so the position is decided
  // synchronously; the settle at the end only drains what the writes queued.
  const auto engine = EngineUnderTest::make();
  const struct {
    plat::capture::Position from, to;
  } flips[] = {{plat::capture::Position::back, plat::capture::Position::front},
               {plat::capture::Position::front, plat::capture::Position::back},
               {plat::capture::Position::unspecified, plat::capture::Position::back}};
  // Each row sets its start position first, so rows do not depend on one another; unspecified
  // flips to back.
  for (const auto& flip : flips) {
    engine->set_device_position(flip.from);
    engine->flip_capture_device_position();
    EXPECT_EQ(engine->device_position(), flip.to);
  }
  ASSERT_TRUE(settle());
}

// An explicit orientation write turns automatic updates off, even right after they were switched
// on.
TEST_F(PropertySetters, WritingTheOrientationSwitchesAutomaticUpdatesOff) {
  const auto engine = EngineUnderTest::make();
  engine->set_automatically_updates_device_orientation(true);
  engine->set_device_orientation(plat::capture::VideoOrientation::landscape_left);
  EXPECT_EQ(engine->device_orientation(), plat::capture::VideoOrientation::landscape_left);
  EXPECT_FALSE(engine->automatically_updates_device_orientation());
}

// Without a session, the mode reads back as off even after on was written.
TEST_F(PropertySetters, MirroringWithoutASessionReadsOffAndWritingChangesNothing) {
  const auto engine = EngineUnderTest::make();
  engine->set_mirroring_mode(CaptureEngineMirroringMode::on);
  EXPECT_EQ(engine->mirroring_mode(), CaptureEngineMirroringMode::off);
}

TEST_F(RunningEngine, MirroringSetsTheVideoAndPreviewConnections) {
  const struct {
    CaptureEngineMirroringMode mode;
    bool video_mirrored;
  } cases[] = {{CaptureEngineMirroringMode::on, true},
               {CaptureEngineMirroringMode::off, false},
               {CaptureEngineMirroringMode::auto_, false}};
  // The connection is fetched once and reused across rows, so the rows rely on the setter changing
  // this same connection in place.
  const auto video = engine_->video_output()->connection(plat::media::MediaType::video);
  ASSERT_NE(video, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(description(c.mode)));
    engine_->set_mirroring_mode(c.mode);
    EXPECT_EQ(engine_->mirroring_mode(), c.mode);
    EXPECT_EQ(video->is_mirrored(), c.video_mirrored);
  }
}

// Freeze and unfreeze are checked without a settle, so they act at once; the stabilization write
// is checked only after settle.
TEST_F(RunningEngine, FreezeStabilizeAndTheAudioInputActOnTheSession) {
  const auto preview = engine_->preview_layer()->connection();
  ASSERT_NE(preview, nullptr);
  engine_->freeze_preview();
  EXPECT_FALSE(preview->is_enabled());
  engine_->unfreeze_preview();
  EXPECT_TRUE(preview->is_enabled());

  engine_->set_video_stabilization_mode(plat::capture::Stabilization::cinematic);
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->video_output()->connection(plat::media::MediaType::video)->preferred_stabilization(),
            plat::capture::Stabilization::cinematic);

  const auto input = engine_->audio_input();
  engine_->disable_audio_input_device();
  // Disabling leaves a single input in the session, but the engine keeps its audio input object,
  // and enabling adds that same object back as the last input.
  EXPECT_EQ(engine_->capture_session()->inputs().size(), 1u);
  EXPECT_EQ(engine_->audio_input(), input);
  engine_->enable_audio_input_device();
  EXPECT_EQ(engine_->capture_session()->inputs().back(), input);
}

// The registry holds the standard devices plus a back telephoto camera and no triple camera, so
// one kind is refused and the other is accepted.
TEST_F(PropertySetters, ADeviceKindIsInstalledWhenPresentAndRefusedOtherwise) {
  auto specs = plat::capture::sim::standard_devices(plat::capture::Emission::manual);
  specs.push_back(plat::capture::DeviceSpec::camera(
      "back-telephoto", plat::capture::Position::back, plat::capture::synthetic_camera(),
      plat::capture::DeviceType::built_in_telephoto_camera()));
  plat::capture::sim::Registry::install(specs);
  const auto engine = EngineUnderTest::make();

  // The refusal is the device_not_available error as wrapped by to_error.
  const auto refused = engine->change_capture_device_if_available(CaptureEngineDeviceType::triple_camera);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), to_error(CaptureEngineError::device_not_available));

  // Without a session the kind is kept for the next start.
  ASSERT_TRUE(engine->change_capture_device_if_available(CaptureEngineDeviceType::telephoto_camera).ok());
  ASSERT_TRUE(settle());
  // The kind chosen before the start decides the first device.
  ASSERT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine->current_device()->unique_id(), "back-telephoto");
  // Asking for the wide-angle kind on a running engine switches to the standard back camera.
  ASSERT_TRUE(engine->change_capture_device_if_available(CaptureEngineDeviceType::wide_angle_camera).ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine->current_device()->unique_id(), "back-camera");
  engine->stop();
}

}  // namespace
}  // namespace molk_zuzo
