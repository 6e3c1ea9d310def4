/*
 * Tests the capture engine's session lifecycle against the simulated capture platform. Each test
 * makes an engine, calls start(), then calls settle() to drain queued work before it checks the
 * session, its outputs and inputs, the engine's device and output references, and the notices
 * counted by an attached NoticeLog. Tests inject refusals and failures through plat::capture::sim
 * before the engine starts, and most end with stop(). SessionQueueHold blocks the engine's session
 * queue, so a test can act while a start's set-up is queued but has not yet run.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include <plat/capture/notices.h>
#include <plat/capture/sim.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/capture_engine/capture_engine_error.h>

#include "engine_under_test.h"
#include "notice_log.h"

namespace molk_zuzo {
namespace {

using plat::capture::OutputKind;
using Lifecycle = plat::testing::CaptureTest;

// Holds the engine's session queue until released, so work queued meanwhile waits.
class SessionQueueHold {
 public:
  // The queued block waits on a shared_future taken from released_, which keeps the lambda
  // copyable where a plain std::future would not be; the queue's thread stays blocked until
  // release() sets the promise.
  explicit SessionQueueHold(CaptureEngine& engine) {
    engine.session_queue()->async([released = released_.get_future().share()] { released.wait(); });
  }
  // Releasing here means a test that leaves early on a failed ASSERT does not leave the session
  // queue blocked.
  ~SessionQueueHold() { release(); }
  void release() {
    // A std::promise throws on a second set_value, so done_ lets release() be called by a test and
    // then again by the destructor.
    if (!done_) released_.set_value();
    done_ = true;
  }

 private:
  std::promise<void> released_;
  bool done_ = false;
};

// Kinds are kept in session order, and the tests compare whole vectors, so order matters: video
// mode expects audio_data before video_data.
std::vector<OutputKind> output_kinds(const plat::capture::Session& session) {
  std::vector<OutputKind> kinds;
  for (const auto& output : session.outputs()) kinds.push_back(output->kind());
  return kinds;
}

// Returns the unique id of each input's device, in session order.
std::vector<std::string> input_devices(const plat::capture::Session& session) {
  std::vector<std::string> ids;
  for (const auto& input : session.inputs()) ids.push_back(input->device()->unique_id());
  return ids;
}

// Table-driven: each capture mode lists its expected outputs, input device ids and the
// configuration notices its set-up posts once each; movie mode expects a running session with no
// outputs, no inputs and no configuration notices.
TEST_F(Lifecycle, EachCaptureModeGetsItsOutputsAndDevices) {
  const struct {
    CaptureEngineCaptureMode mode;
    std::vector<OutputKind> outputs;
    std::vector<std::string> inputs;
    std::vector<std::string> configuration_notices;
  } cases[] = {
      {CaptureEngineCaptureMode::video, {OutputKind::audio_data, OutputKind::video_data},
       {"back-camera", "microphone"},
       {"did_update_video_configuration", "did_update_audio_configuration"}},
      {CaptureEngineCaptureMode::photo, {OutputKind::photo}, {"back-camera"},
       {"did_update_video_configuration"}},
      {CaptureEngineCaptureMode::audio, {OutputKind::audio_data}, {"microphone"},
       {"did_update_audio_configuration"}},
      {CaptureEngineCaptureMode::video_without_audio, {OutputKind::video_data}, {"back-camera"},
       {"did_update_video_configuration"}},
      {CaptureEngineCaptureMode::movie, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(description(c.mode)));
    const auto engine = EngineUnderTest::make();
    // The mode is set before start() because the set-up it queues builds the session for that
    // mode.
    engine->set_capture_mode(c.mode);
    const auto log = testing::NoticeLog::attach_to(*engine);
    ASSERT_TRUE(engine->start().ok());
    // ASSERT rather than EXPECT, since every later check needs the set-up to have run.
    ASSERT_TRUE(settle());
    const auto session = engine->capture_session();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->is_running());
    EXPECT_EQ(output_kinds(*session), c.outputs);
    EXPECT_EQ(input_devices(*session), c.inputs);
    // The preview layer must show the very session object the engine built.
    EXPECT_EQ(engine->preview_layer()->session(), session);
    // Streaming the notice name tells which of several expected notices was missing or repeated.
    for (const auto& notice : c.configuration_notices) EXPECT_EQ(log->count(notice), 1u) << notice;
    EXPECT_EQ(log->count("session_will_start"), 1u);
    EXPECT_EQ(log->count("will_start_preview"), 1u);
    EXPECT_EQ(log->count("session_did_start"), 1u);
    // Stop and settle on every case, so the teardown has finished before the next case's engine
    // starts on the same simulated devices.
    engine->stop();
    ASSERT_TRUE(settle());
  }
}

// Two rounds on one engine: first keeps the previous round's session, so round 1 checks it got a
// new object; in round 0 first is null, so the check only proves a session exists.
TEST_F(Lifecycle, StartStopStartMakesAFreshSessionAndAnnouncesThePositionEachTime) {
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  plat::capture::SessionPtr first;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(engine->start().ok());
    ASSERT_TRUE(settle());
    const auto session = engine->capture_session();
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session, first);
    first = session;
    const auto video = engine->video_output();
    ASSERT_NE(video, nullptr);
    // Late frames are kept, and video frame callbacks arrive on the engine's session queue.
    EXPECT_FALSE(video->always_discards_late_video_frames());
    EXPECT_EQ(video->delegate_queue(), engine->session_queue());
    EXPECT_EQ(engine->current_device(), back_camera());
    EXPECT_EQ(engine->video_input()->device(), back_camera());
    EXPECT_EQ(engine->audio_input()->device(), microphone());
    EXPECT_NE(engine->session(), nullptr);
    // The log is cleared at the end of each round, so these counts show the position notices come
    // on every start, not only the first.
    EXPECT_EQ(log->count("device_position_will_change"), 1u);
    EXPECT_EQ(log->count("device_position_did_change"), 1u);
    // The clean aperture comes on the thread that posted the port-format notice: the start, once
    // per input.
    EXPECT_EQ(log->names_off_main(),
              (std::vector<std::string>{"session_will_start", "did_change_clean_aperture",
                                        "did_change_clean_aperture", "will_start_preview"}));

    // After stop the test still holds the old session: it must be stopped and emptied of inputs
    // and outputs, and every engine reference must be cleared.
    engine->stop();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(session->is_running());
    EXPECT_TRUE(session->inputs().empty());
    EXPECT_TRUE(session->outputs().empty());
    EXPECT_EQ(engine->capture_session(), nullptr);
    EXPECT_EQ(engine->session(), nullptr);
    EXPECT_EQ(engine->current_device(), nullptr);
    EXPECT_EQ(engine->video_input(), nullptr);
    EXPECT_EQ(engine->audio_input(), nullptr);
    EXPECT_EQ(engine->video_output(), nullptr);
    EXPECT_EQ(engine->audio_output(), nullptr);
    EXPECT_EQ(log->count("session_did_stop"), 1u);
    EXPECT_FALSE(engine->capture_session_exists());
    // Clearing here keeps the next round's counts to that round alone.
    log->clear();
  }
}

// The defaults are checked on the simulated back camera itself, after the set-up has applied them.
TEST_F(Lifecycle, TheCameraGetsItsDefaults) {
  const auto engine = EngineUnderTest::make();
  ASSERT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  const auto camera = back_camera();
  EXPECT_EQ(camera->focus_mode(), plat::capture::FocusMode::continuous_auto_focus);
  EXPECT_TRUE(camera->smooth_auto_focus());
  EXPECT_EQ(camera->exposure_mode(), plat::capture::ExposureMode::continuous_auto_exposure);
  EXPECT_EQ(camera->white_balance_mode(),
            plat::capture::WhiteBalanceMode::continuous_auto_white_balance);
  EXPECT_TRUE(camera->subject_area_monitoring());
  EXPECT_FALSE(camera->auto_low_light_boost());  // the standard camera has no low-light boost
  // The configuration lock taken to apply the defaults must be released once they are set.
  EXPECT_FALSE(camera->is_locked_for_configuration());
  engine->stop();
}

// Three refusals in turn: denied video access gives the authorization error; a second start while
// the first set-up is held gives started; and a start once that session runs gives started too.
TEST_F(Lifecycle, StartIsRefusedWithoutAccessOrWhileASessionExists) {
  const auto engine = EngineUnderTest::make();
  plat::capture::sim::set_authorization(plat::media::MediaType::video,
                                        plat::capture::AuthStatus::denied);
  auto status = engine->start();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), to_error(CaptureEngineError::authorization));
  // A refused start leaves no pending set-up behind, so capture_session_exists stays false.
  EXPECT_FALSE(engine->capture_session_exists());

  plat::capture::sim::set_authorization(plat::media::MediaType::video,
                                        plat::capture::AuthStatus::authorized);
  // A second start while the first set-up is still queued is refused, so the first session is
  // never replaced while it runs.
  SessionQueueHold hold(*engine);
  // The first start is accepted at once; its set-up just waits behind the hold.
  ASSERT_TRUE(engine->start().ok());
  status = engine->start();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), to_error(CaptureEngineError::started));
  // Once the held set-up has run, a start on the running session is still refused.
  hold.release();
  ASSERT_TRUE(settle());
  status = engine->start();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), to_error(CaptureEngineError::started));
  engine->stop();
}

// The stop is issued while the set-up is still held; after release the set-up still builds and
// starts its session, then the pending stop tears it down, and a later start works.
TEST_F(Lifecycle, AStopBeforeTheSetUpRanStopsTheSessionItMakes) {
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  SessionQueueHold hold(*engine);
  ASSERT_TRUE(engine->start().ok());
  engine->stop();
  hold.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine->capture_session(), nullptr);
  EXPECT_FALSE(engine->capture_session_exists());
  const auto names = log->names();
  const auto started = std::find(names.begin(), names.end(), "session_did_start");
  ASSERT_NE(started, names.end());
  // Searching from started requires session_did_stop to come after session_did_start.
  EXPECT_NE(std::find(started, names.end(), "session_did_stop"), names.end());
  EXPECT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine->is_running());
  engine->stop();
}

// The simulated start_running fails with source_unavailable: the host hears session_did_stop and
// never session_did_start, and the pending session is cleared so the next start is accepted.
TEST_F(Lifecycle, ASessionThatFailsToStartReachesTheHostAsStopped) {
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  plat::capture::sim::fail_start_running(
      true, static_cast<int>(plat::capture::ErrorCode::source_unavailable));
  ASSERT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(log->count("session_did_stop"), 1u);
  EXPECT_EQ(log->count("session_did_start"), 0u);
  EXPECT_FALSE(engine->capture_session_exists());

  // The injected failure is turned off before the second start, which must then run.
  plat::capture::sim::fail_start_running(false);
  ASSERT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine->is_running());
  engine->stop();
}

// A refused element leaves the rest set up; without its camera the session does not run.
TEST_F(Lifecycle, RefusedElementsWriteTheirLineAndTheRestIsSetUp) {
  // Each case refuses one element and expects its console line exactly once; an empty outputs list
  // marks the case where no session should remain.
  const struct {
    const char* what;
    std::function<void()> refuse;
    std::string line;
    std::vector<OutputKind> outputs;  // none when the session does not run
    std::vector<std::string> inputs;
  } cases[] = {
      {"preset", [] { plat::capture::sim::refuse_preset(plat::capture::Preset::hd1280x720()); },
       "CaptureEngine, could not set preset on session",
       {OutputKind::audio_data, OutputKind::video_data}, {"back-camera", "microphone"}},
      {"video output", [] { plat::capture::sim::refuse_add_output(OutputKind::video_data); },
       "CaptureEngine, couldn't add video output to session", {OutputKind::audio_data},
       {"back-camera", "microphone"}},
      {"audio output", [] { plat::capture::sim::refuse_add_output(OutputKind::audio_data); },
       "CaptureEngine, couldn't add audio output to session", {OutputKind::video_data},
       {"back-camera", "microphone"}},
      {"camera input", [] { plat::capture::sim::fail_input_creation(*plat::capture::sim::Registry::device("back-camera")); },
       "CaptureEngine, failure adding input device", {}, {}},
      {"camera lock", [] { plat::capture::sim::fail_lock(*plat::capture::sim::Registry::device("back-camera"), true); },
       "CaptureEngine, low light failed to lock device for configuration",
       {OutputKind::audio_data, OutputKind::video_data}, {"back-camera", "microphone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The simulator is reset and the standard devices installed again with manual emission, so a
    // refusal from an earlier case does not carry over.
    plat::capture::sim::reset();
    plat::capture::sim::Registry::install(
        plat::capture::sim::standard_devices(plat::capture::Emission::manual));
    // The refusal is injected before the engine is made and started.
    c.refuse();
    const auto engine = EngineUnderTest::make();
    // The preset is set to the same value refuse_preset blocks, so the set-up asks for exactly the
    // refused preset.
    engine->video_configuration()->set_preset(plat::capture::Preset::hd1280x720());
    // The console capture records only lines printed from here on.
    plat::log::sim::Capture console;
    ASSERT_TRUE(engine->start().ok());
    ASSERT_TRUE(settle());
    const auto printed = console.printed();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), c.line), 1);
    const auto session = engine->capture_session();
    // Only the camera-input case expects no session; it skips stop because nothing is running.
    if (c.outputs.empty()) {
      EXPECT_EQ(session, nullptr);
      continue;
    }
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->is_running());
    EXPECT_EQ(output_kinds(*session), c.outputs);
    EXPECT_EQ(input_devices(*session), c.inputs);
    engine->stop();
    ASSERT_TRUE(settle());
  }
}

// A mode that takes a camera does not run without one: the set-up ends in the stopped notice, so
// that a host is not left waiting for frames, and a later start is taken.
TEST_F(Lifecycle, WithoutACameraTheSetUpEndsStoppedAndAStartIsTakenAgain) {
  // Only a microphone is installed, so no camera can be found for the default back position.
  plat::capture::sim::Registry::install(
      {plat::capture::DeviceSpec::microphone("microphone", plat::capture::synthetic_microphone())});
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  plat::log::sim::Capture console;
  ASSERT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine->is_running());
  EXPECT_FALSE(engine->capture_session_exists());
  EXPECT_EQ(engine->current_device(), nullptr);
  // Both configurations are still updated, but no position change, no session start and exactly
  // one session_did_stop follow.
  EXPECT_EQ(log->count("did_update_video_configuration"), 1u);
  EXPECT_EQ(log->count("did_update_audio_configuration"), 1u);
  EXPECT_EQ(log->count("device_position_did_change"), 0u);
  EXPECT_EQ(log->count("session_will_start"), 0u);
  EXPECT_EQ(log->count("session_did_start"), 0u);
  EXPECT_EQ(log->count("session_did_stop"), 1u);
  const auto printed = console.printed();
  EXPECT_EQ(std::count(printed.begin(), printed.end(),
                       "CaptureEngine, capture stopped: no camera at the back position"),
            1);
  // The log is not cleared, so the second start, which also ends stopped, brings session_did_stop
  // to 2.
  EXPECT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(log->count("session_did_stop"), 2u);
}

// No requested list or an empty one gives no metadata output; a non-empty list gives one output
// limited to the available types, in requested order: {"qr", "cat", "face"} detects {"qr",
// "face"}.
TEST_F(Lifecycle, MetadataOutputOnlyWithObjectTypesAndItDetectsTheAvailableOnes) {
  using Types = std::vector<std::string>;
  struct Case {
    std::optional<Types> requested;
    bool has_output;
    Types detected;
  };
  const Case cases[] = {
      {std::nullopt, false, {}},
      {Types{}, false, {}},
      {Types{"face"}, true, {"face"}},
      {Types{"qr", "cat", "face"}, true, {"qr", "face"}},
  };
  for (const auto& [requested, has_output, detected] : cases) {
    // Labels each case with the requested list, or with "none" when nothing was requested.
    SCOPED_TRACE(requested ? ::testing::PrintToString(*requested) : "none");
    const auto engine = EngineUnderTest::make();
    engine->set_metadata_object_types(requested);
    ASSERT_TRUE(engine->start().ok());
    ASSERT_TRUE(settle());
    const auto kinds = output_kinds(*engine->capture_session());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), OutputKind::metadata), has_output ? 1 : 0);
    const auto output = engine->metadata_output();
    EXPECT_EQ(output != nullptr, has_output);
    // With no output the detected list must be empty, as the first two cases expect.
    EXPECT_EQ(output ? output->object_types() : Types{}, detected);
    engine->stop();
    ASSERT_TRUE(settle());
  }
}

// Switching to the front camera replaces the camera input; switching back with a failing
// back-camera input keeps the front camera in use and still delivering frames.
TEST_F(Lifecycle, ACameraSwitchReplacesTheInputAndAFailedOneKeepsTheOld) {
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  ASSERT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  // Clearing after start leaves only the switch's notices to count.
  log->clear();

  engine->set_device_position(plat::capture::Position::front);
  ASSERT_TRUE(settle());
  // The new camera input comes after the microphone, since the old camera input was removed and
  // the new one added.
  EXPECT_EQ(input_devices(*engine->capture_session()),
            (std::vector<std::string>{"microphone", "front-camera"}));
  EXPECT_EQ(engine->current_device(), front_camera());
  EXPECT_EQ(log->count("device_position_will_change"), 1u);
  EXPECT_EQ(log->count("device_position_did_change"), 1u);
  log->clear();

  // The failure is injected on the back camera only after the first switch has succeeded.
  plat::capture::sim::fail_input_creation(*back_camera());
  plat::log::sim::Capture console;
  engine->set_device_position(plat::capture::Position::back);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(console.contains("CaptureEngine, failure adding input device"));
  EXPECT_EQ(engine->current_device(), front_camera());
  EXPECT_EQ(engine->video_input()->device(), front_camera());
  ASSERT_EQ(engine->capture_session()->inputs().size(), 2u);
  // No position change is reported, yet the video configuration is still updated once.
  EXPECT_EQ(log->count("device_position_did_change"), 0u);
  EXPECT_EQ(log->count("did_update_video_configuration"), 1u);
  // Two frames emitted from the kept front camera must both reach the frame hook.
  plat::capture::sim::emit(*front_camera(), 2);
  ASSERT_TRUE(settle());
  EXPECT_EQ(log->hooked_frames().size(), 2u);
  engine->stop();
}

}  // namespace
}  // namespace molk_zuzo
