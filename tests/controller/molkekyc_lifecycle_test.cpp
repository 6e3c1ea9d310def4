// The controller's capture lifecycle on the shared engine over the synthetic devices:
// permissions, start, stop, restart, a second controller, the camera switch, tap-to-focus and
// release.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <ostream>
#include <string>

#include <plat/capture/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/face/sim.h>
#include <plat/log/log.h>
#include <plat/media/media_type.h>
#include <plat/testing/capture_fixture.h>
#include <plat/ui/sim.h>

#include <molk_zuzo/molkekyc.h>

#include "host_delegates.h"

namespace molk_zuzo {
namespace {

namespace capture = plat::capture;
using capture::AuthStatus;
using plat::dispatch::MainLoop;
using plat::media::MediaType;
using testing::Host;

// Fixture for the lifecycle tests. The scripted face backend is chosen in the constructor, before
// any test makes a controller, and the engine is put on the back camera. This gives every test the
// same starting camera, because the engine is shared.
class LifecycleTest : public plat::testing::CaptureTest {
 protected:
  LifecycleTest() {
    plat::face::sim::set_backend(plat::face::sim::Backend::scripted);
    engine_->set_device_position(capture::Position::back);
  }
  // Teardown order matters. The shared engine is stopped and its queued work settled first, so the
  // next test does not inherit a running session. Only then is the controller released and settled
  // again, so work queued by the release runs before the face backend is reset.
  ~LifecycleTest() override {
    engine_->stop();
    settle();
    controller_.reset();
    settle();
    plat::face::sim::reset();
  }

  // Replaces any earlier controller and host; the old controller is dropped here unless something
  // else holds it. A null `type` leaves the controller with no detection mode. The preview is
  // always 360 x 640.
  void make_controller(std::optional<DetectType> type = DetectType::face) {
    controller_ = MOLKEKYC::make({0, 0, 360, 640});
    host_ = Host::attached_to(*controller_);
    controller_->set_is_type(type);
  }

  // The process-wide engine: every controller in every test drives this same object, which is why
  // the destructor stops it.
  const std::shared_ptr<CaptureEngine> engine_ = CaptureEngine::shared();
  std::shared_ptr<MOLKEKYC> controller_;
  std::shared_ptr<Host> host_;
};

// Checks the start's defaults: video without audio, 5 Mb/s video and 128 kb/s audio. `back()` is
// used because more than one position notice may arrive.
TEST_F(LifecycleTest, AStartRunsTheSessionThenSendsDidStartAndThePosition) {
  make_controller();
  controller_->start_session();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine_->is_running());
  EXPECT_EQ(engine_->capture_mode(), CaptureEngineCaptureMode::video_without_audio);
  EXPECT_EQ(engine_->video_configuration()->bit_rate(), 5'000'000);
  EXPECT_EQ(engine_->audio_configuration()->bit_rate(), 128'000);
  ASSERT_EQ(host_->count("camera_did_start"), 1u);
  EXPECT_TRUE(host_->calls_named("camera_did_start")[0].on_main);
  const auto positions = host_->calls_named("camera_change_position");
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back().position, capture::Position::back);

  controller_->stop_session();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine_->is_running());
  EXPECT_EQ(host_->count("camera_did_stop"), 1u);
}

// Each case first makes both media authorized, so a denial from the previous case cannot linger,
// and then applies its own status. A restricted camera gets the same notice as a denied one.
TEST_F(LifecycleTest, DeniedAccessIsReportedAndNothingStarts) {
  const struct {
    const char* name;
    MediaType media;
    AuthStatus status;
    const char* notice;
  } cases[] = {
      {"camera denied", MediaType::video, AuthStatus::denied, "camera_permission_camera_denied"},
      {"camera restricted", MediaType::video, AuthStatus::restricted, "camera_permission_camera_denied"},
      {"microphone denied", MediaType::audio, AuthStatus::denied, "camera_permission_microphone_denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture::sim::set_authorization(MediaType::video, AuthStatus::authorized);
    capture::sim::set_authorization(MediaType::audio, AuthStatus::authorized);
    capture::sim::set_authorization(c.media, c.status);
    make_controller();
    // The microphone case only matters when microphone input is requested, so every case turns it
    // on.
    controller_->set_with_microphone_input(true);
    controller_->start_session();
    ASSERT_TRUE(settle());
    // Exactly one notice is expected: no `camera_did_start` or other call may follow the denial.
    ASSERT_EQ(host_->names(), std::vector<std::string>{c.notice});
    EXPECT_EQ(host_->calls()[0].status, c.status);
    EXPECT_FALSE(engine_->is_running());
  }
}

// With the hold policy the access request stays pending until `answer`. The first settle shows
// that nothing reaches the host while it is pending.
TEST_F(LifecycleTest, AnAccessRequestAnsweredLaterGoesOnOnThePlatformsThread) {
  for (const bool granted : {false, true}) {
    SCOPED_TRACE(granted ? "granted" : "refused");
    capture::sim::set_authorization(MediaType::video, AuthStatus::not_determined);
    capture::sim::set_access_policy(MediaType::video, capture::sim::AccessPolicy::hold);
    make_controller();
    controller_->start_session();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(host_->calls().empty());
    capture::sim::answer(MediaType::video, granted);
    ASSERT_TRUE(settle());
    if (granted) {
      EXPECT_EQ(host_->count("camera_did_start"), 1u);
      EXPECT_TRUE(engine_->is_running());
    } else {
      // A refusal is reported off the main thread (`on_main` is false), directly from the thread
      // that answered the request.
      ASSERT_EQ(host_->names(), std::vector<std::string>{"camera_permission_camera_denied"});
      EXPECT_EQ(host_->calls()[0].status, AuthStatus::denied);
      EXPECT_FALSE(host_->calls()[0].on_main);
    }
  }
}

// While the first session runs, a second controller is made and started with the session queue
// blocked. Its start reports `camera_did_fail` at once, before any settle. Once the queue runs,
// the stop takes effect and its notice goes to the second host.
TEST_F(LifecycleTest, ASecondControllerFailsToStartUntilTheQueuedStopHasRun) {
  make_controller();
  controller_->start_session();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(engine_->is_running());
  const auto first_host = host_;

  // The session queue is held, so the teardown the second controller queues has not run when it
  // starts.
  std::promise<void> hold;
  // `share()` gives a copyable future, so the closure holding it can be copied. The task blocks
  // the session queue until `set_value` is called.
  engine_->session_queue()->async([released = hold.get_future().share()] { released.wait(); });
  make_controller();
  controller_->start_session();
  EXPECT_EQ(host_->names(), std::vector<std::string>{"camera_did_fail"});
  hold.set_value();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine_->is_running());
  EXPECT_EQ(host_->count("camera_did_stop"), 1u);

  // After the stop has run, a restart on the second controller succeeds. The first host never
  // hears of the failure.
  controller_->restart_session();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine_->is_running());
  EXPECT_EQ(host_->count("camera_did_start"), 1u);
  EXPECT_EQ(first_host->count("camera_did_fail"), 0u);
}

// A start on an already running session fails without stopping it. The emitted frame proves that
// detection still runs afterwards.
TEST_F(LifecycleTest, ASecondStartWithoutAStopFailsAndLeavesTheSessionRunning) {
  make_controller();
  controller_->start_session();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(engine_->is_running());
  controller_->start_session();
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("camera_did_fail"), 1u);
  EXPECT_EQ(host_->count("camera_did_start"), 1u);
  EXPECT_EQ(host_->count("camera_did_stop"), 0u);
  EXPECT_TRUE(engine_->is_running());
  capture::sim::emit(*back_camera(), 1);
  ASSERT_TRUE(MainLoop::run_until([&] { return host_->count("face_detection_result") == 1; }));
}

// The preview view takes the given rectangle, while its layer keeps the same size at the origin:
// {0, 20, 300, 500} gives a layer of {0, 0, 300, 500}. This holds both before and after the start.
// The second argument is not checked here.
TEST_F(LifecycleTest, ANewFrameMovesThePreviewAndItsLayerBeforeAndAfterTheStart) {
  make_controller();
  const auto layer = engine_->preview_layer();
  controller_->update_new_frame({0, 20, 300, 500}, {40, 60, 200, 240});
  EXPECT_EQ(controller_->camera_preview()->frame(), (plat::geo::Rect{0, 20, 300, 500}));
  EXPECT_EQ(layer->frame(), (plat::geo::Rect{0, 0, 300, 500}));
  controller_->start_session();
  ASSERT_TRUE(settle());
  controller_->update_new_frame({0, 0, 360, 640}, {30, 100, 300, 300});
  EXPECT_EQ(controller_->camera_preview()->frame(), (plat::geo::Rect{0, 0, 360, 640}));
  EXPECT_EQ(layer->frame(), (plat::geo::Rect{0, 0, 360, 640}));
  capture::sim::emit(*back_camera(), 1);
  ASSERT_TRUE(MainLoop::run_until([&] { return host_->count("face_detection_result") == 1; }));
}

// With no mode the session still starts, but three emitted frames yield no result of either kind.
TEST_F(LifecycleTest, AStartWithoutADetectionModeRunsWithoutADetector) {
  make_controller(std::nullopt);
  controller_->start_session();
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("camera_did_start"), 1u);
  capture::sim::emit(*back_camera(), 3);
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("face_detection_result"), 0u);
  EXPECT_EQ(host_->count("id_card_detection_result"), 0u);
}

// The second toggle is checked without settling, so the reported position changes at once. From
// `unspecified` a toggle goes to the back camera.
TEST_F(LifecycleTest, ToggleCameraSwitchesBetweenBackAndFront) {
  make_controller();
  controller_->start_session();
  ASSERT_TRUE(settle());
  const size_t before = host_->count("camera_change_position");
  controller_->toggle_camera();
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller_->camera_position(), capture::Position::front);
  const auto positions = host_->calls_named("camera_change_position");
  ASSERT_GT(positions.size(), before);
  EXPECT_EQ(positions.back().position, capture::Position::front);
  controller_->toggle_camera();
  EXPECT_EQ(controller_->camera_position(), capture::Position::back);
  controller_->set_camera_position(capture::Position::unspecified);
  controller_->toggle_camera();
  EXPECT_EQ(controller_->camera_position(), capture::Position::back);
}

TEST_F(LifecycleTest, FramesOfARunningFaceSessionReachTheHost) {
  make_controller();
  controller_->start_session();
  ASSERT_TRUE(settle());
  capture::sim::emit(*back_camera(), 1);
  ASSERT_TRUE(MainLoop::run_until([&] { return host_->count("face_detection_result") == 1; }));
}

// A host that, told the camera stopped while it was on the back camera, turns to the front camera
// and starts again.
class FrontCameraHost : public Host {
 public:
  // Holds the controller weakly, so this host does not keep it alive. After a release, `lock`
  // yields null and the notice does nothing more.
  explicit FrontCameraHost(std::weak_ptr<MOLKEKYC> controller) : controller_(std::move(controller)) {}
  void camera_did_stop() override {
    Host::camera_did_stop();
    const auto controller = controller_.lock();
    // Reacts only when on the back camera. The later stop of the front session therefore does not
    // start anything, which keeps exactly two stops per round.
    if (!controller || controller->camera_position() != capture::Position::back) return;
    controller->toggle_camera();
    controller->start_session();
  }

 private:
  const std::weak_ptr<MOLKEKYC> controller_;
};

// The back camera's device node is missing: each start is told as a stop with the reason on the
// console, never as a start, and the host's start from that notice on the front camera runs.
TEST_F(LifecycleTest, ACameraThatCannotBeOpenedIsToldAsStoppedAndARestartOnAnotherCameraRuns) {
  // Manual emission: the front camera yields frames only when `emit` is called.
  auto front = capture::DeviceSpec::camera("front-camera", capture::Position::front,
                                           capture::synthetic_camera());
  front.emission = capture::Emission::manual;
  capture::sim::Registry::install(
      {capture::DeviceSpec::camera("back-camera", capture::Position::back,
                                   capture::device_camera("v4l2", "/dev/video9", capture::Mount::as_sensor)),
       front});
  controller_ = MOLKEKYC::make({0, 0, 360, 640});
  const auto host = std::make_shared<FrontCameraHost>(controller_);
  controller_->set_camera_delegate(host);
  controller_->set_face_detector_delegate(host);
  controller_->set_is_type(DetectType::face);
  // Each round goes like this: the start on the back camera fails and is told as a stop. The host
  // then toggles to the front camera and starts, and the round ends with `stop_session`. Stops are
  // counted before that last stop: round 1 expects 1 and round 3 expects 5, giving 2 * round - 1.
  // A fresh console capture per round makes the single failure line per round countable.
  for (size_t round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    plat::log::sim::Capture console;
    controller_->set_camera_position(capture::Position::back);
    controller_->start_session();
    ASSERT_TRUE(MainLoop::run_until([&] { return host->count("camera_did_start") == round; }));
    const auto names = host->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "camera_did_stop"), 2 * round - 1);
    EXPECT_EQ(names.back(), "camera_did_start");
    EXPECT_EQ(controller_->camera_position(), capture::Position::front);
    const auto printed = console.printed();
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                            [](const std::string& line) {
                              return line.starts_with("CaptureEngine, capture stopped: ") &&
                                     line.find("/dev/video9") != std::string::npos;
                            }),
              1);
    // Results accumulate across rounds, so the wait compares against this round's starting count.
    const size_t results = host->count("face_detection_result");
    capture::sim::emit(*capture::sim::Registry::device("front-camera"), 1);
    ASSERT_TRUE(MainLoop::run_until([&] { return host->count("face_detection_result") > results; }));
    controller_->stop_session();
    ASSERT_TRUE(MainLoop::run_until([&] { return host->count("camera_did_stop") == 2 * round; }));
  }
}

// Releasing the controller leaves the session running. Neither later frames nor a camera change
// reach the host, whose call count stays at its value before the release.
TEST_F(LifecycleTest, AReleasedControllerLeavesTheEngineRunningAndItsHostUncalled) {
  make_controller();
  controller_->start_session();
  ASSERT_TRUE(settle());
  const size_t calls = host_->calls().size();
  controller_.reset();
  capture::sim::emit(*back_camera(), 2);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine_->is_running());
  engine_->set_device_position(capture::Position::front);
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->calls().size(), calls);
}

// The detectors draw into overlays above the tap view; with debug drawing on, a tap still reaches
// the tap view in every mode.
struct ModeCase {
  const char* name;
  std::optional<DetectType> type;
  friend void PrintTo(const ModeCase& mode, std::ostream* out) { *out << mode.name; }
};

class TapToFocusTest : public LifecycleTest, public ::testing::WithParamInterface<ModeCase> {};

// With debug drawing on, the tap must add exactly one subview, the focus ring. Its origin is the
// tap point minus half the ring's size, rounded: a width of 80 puts x at 60. The back camera's
// focus point must equal the layer's conversion of the same tap point.
TEST_P(TapToFocusTest, ATapPutsTheFocusRingCentredOnItAndFocusesThere) {
  make_controller(GetParam().type);
  controller_->set_show_debug(true);
  controller_->start_session();
  ASSERT_TRUE(settle());
  const auto& preview = controller_->camera_preview();
  const size_t views = preview->subviews().size();
  plat::ui::sim::tap(*preview, {100, 200});
  MainLoop::drain();
  ASSERT_EQ(preview->subviews().size(), views + 1);
  const auto ring = preview->subviews().back()->frame();
  EXPECT_EQ(ring.origin.x, std::round(100 - ring.width() * 0.5));
  EXPECT_EQ(ring.origin.y, std::round(200 - ring.height() * 0.5));
  ASSERT_TRUE(settle());
  const auto expected = engine_->preview_layer()->device_point_for_layer_point({100, 200});
  EXPECT_NEAR(back_camera()->focus_point().x, expected.x, 1e-9);
  EXPECT_NEAR(back_camera()->focus_point().y, expected.y, 1e-9);
}

// The name generator gives the test names the suffixes NoDetector, Face and IdCard.
INSTANTIATE_TEST_SUITE_P(EveryMode, TapToFocusTest,
                         ::testing::Values(ModeCase{"NoDetector", std::nullopt},
                                           ModeCase{"Face", DetectType::face},
                                           ModeCase{"IdCard", DetectType::id_card}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace molk_zuzo
