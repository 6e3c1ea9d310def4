/*
 * Drives the engine's tap-to-focus path against simulated cameras and checks which device notices
 * reach the recorder, in what order and on which thread. The fixture puts the engine in
 * video-without-audio mode and registers one recorder as device, flash and video delegate. Each
 * test starts the engine, uses settle or MainLoop::run_until to let queued work finish, and
 * compares recorder counts taken before and after. The tests cover the order of notices after a
 * tap, silence from a stopped engine or a replaced camera, the refocus on a subject-area change,
 * and a start/switch/stop loop run while another thread changes the cameras.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/testing/capture_fixture.h>

#include "device_notice_recorder.h"
#include "engine_under_test.h"

namespace molk_zuzo {
namespace {

using plat::capture::Adjustment;
using plat::capture::WhiteBalanceMode;
using plat::dispatch::MainLoop;
using Notices = std::vector<std::string>;

class TapToFocus : public plat::testing::CaptureTest {
 protected:
  // The delegates are set before any test starts the engine, so the first notices are recorded.
  // One recorder serves all three roles, so their notices share one ordered list.
  TapToFocus() {
    engine_->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
    engine_->set_device_delegate(recorder_);
    engine_->set_flash_delegate(recorder_);
    engine_->set_video_delegate(recorder_);
  }

  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  const std::shared_ptr<DeviceNoticeRecorder> recorder_ = std::make_shared<DeviceNoticeRecorder>();
};

TEST_F(TapToFocus, TheDeviceAdjustsAndTheSettleNoticesReachTheDelegateOnMainInOrder) {
  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  ASSERT_TRUE(engine_->is_running());
  const auto device = engine_->current_device();
  ASSERT_EQ(device, back_camera());
  // The white-balance change is settled before `before` is taken, so its own notices fall outside
  // the sequence compared below.
  engine_->set_white_balance_mode(WhiteBalanceMode::locked);
  ASSERT_TRUE(settle());
  // Notices recorded up to here are erased later, so only the tap's notices are compared.
  const size_t before = recorder_->count();

  engine_->focus_expose_and_adjust_white_balance({0.5, 0.2});
  ASSERT_TRUE(settle());
  // Right after the tap both adjustments are running and subject-area monitoring is off.
  // Monitoring is checked again once the adjustments end.
  EXPECT_TRUE(device->adjusting_focus.get());
  EXPECT_TRUE(device->adjusting_exposure.get());
  EXPECT_FALSE(device->subject_area_monitoring());
  // Busy: a second tap while adjusting changes nothing.
  engine_->focus_expose_and_adjust_white_balance({0.9, 0.9});
  EXPECT_EQ(device->focus_point(), (plat::geo::Point{0.5, 0.2}));

  // Advancing virtual time by 0.3 lets the simulated adjustments finish. Nine notices are then
  // awaited: three will-notices, three lens moves and three did-notices.
  plat::clock::sim::advance(0.3);
  ASSERT_TRUE(MainLoop::run_until([&] { return recorder_->count() >= before + 9; }));
  ASSERT_TRUE(settle());
  auto received = recorder_->notices();
  received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(before));
  // Lens notices carry the position when they run; only their place counts here.
  std::transform(received.begin(), received.end(), received.begin(), [](const std::string& n) {
    // rfind at position 0 is a starts-with test, so "lens 0.20" becomes "lens" while the other
    // notices stay as they are.
    return n.rfind("lens ", 0) == 0 ? std::string("lens") : n;
  });
  EXPECT_EQ(received,
            (Notices{"will start focus", "will change exposure", "will change white balance",
                     "lens", "lens", "lens", "did stop focus", "did change exposure",
                     "did change white balance"}));
  EXPECT_TRUE(recorder_->all_on_main());
  EXPECT_TRUE(device->subject_area_monitoring());
  EXPECT_FLOAT_EQ(engine_->lens_position(), 0.8f);

  engine_->stop();
  ASSERT_TRUE(settle());
  // Stopped: the device is no longer observed.
  const size_t after_stop = recorder_->count();
  // A lens move after stop must add no notice, which shows the observers were removed along with
  // the session.
  plat::capture::sim::move_lens(*device, 0.3f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(recorder_->count(), after_stop);
}

TEST_F(TapToFocus, AfterACameraSwitchOnlyTheNewCameraIsHeard) {
  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  engine_->flip_capture_device_position();
  ASSERT_TRUE(settle());
  ASSERT_EQ(engine_->current_device(), front_camera());
  const size_t before = recorder_->count();
  // Lens and exposure changes on the old back camera must not reach the recorder.
  plat::capture::sim::move_lens(*back_camera(), 0.2f);
  plat::capture::sim::set_adjusting(*back_camera(), Adjustment::exposure, true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(recorder_->count(), before);
  plat::capture::sim::move_lens(*front_camera(), 0.2f);
  ASSERT_TRUE(settle());
  // The same lens move on the front camera is heard, with the position printed to two decimals.
  EXPECT_EQ(recorder_->notices().back(), "lens 0.20");
  engine_->stop();
}

// A subject-area change refocuses at the centre, announced on the posting thread, unless the
// camera is adjusting or its focus is locked.
TEST_F(TapToFocus, ASubjectAreaChangeRefocusesAtTheCentreOnlyWhenFocusIsFree) {
  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  const auto device = engine_->current_device();
  ASSERT_TRUE(device);
  // Lets any started adjustment run out: settle queued work, advance virtual time by 0.3, wait
  // until neither focus nor exposure is adjusting, then settle again.
  const auto let_adjustments_end = [&] {
    ASSERT_TRUE(settle());
    plat::clock::sim::advance(0.3);
    ASSERT_TRUE(MainLoop::run_until([&] {
      return !device->adjusting_focus.get() && !device->adjusting_exposure.get();
    }));
    ASSERT_TRUE(settle());
  };
  engine_->focus_expose_and_adjust_white_balance({0.2, 0.2});
  let_adjustments_end();

  // While exposure is adjusting, the change is ignored and the focus point stays at the tapped
  // 0.2, 0.2.
  plat::capture::sim::set_adjusting(*device, Adjustment::exposure, true);
  plat::capture::sim::subject_area_changed(*device);
  ASSERT_TRUE(settle());
  EXPECT_EQ(device->focus_point(), (plat::geo::Point{0.2, 0.2})) << "adjusting";
  plat::capture::sim::set_adjusting(*device, Adjustment::exposure, false);

  // Locked focus likewise keeps the tapped point when the subject area changes.
  engine_->set_focus_mode(plat::capture::FocusMode::locked);
  ASSERT_TRUE(settle());
  plat::capture::sim::subject_area_changed(*device);
  ASSERT_TRUE(settle());
  EXPECT_EQ(device->focus_point(), (plat::geo::Point{0.2, 0.2})) << "locked";

  engine_->set_focus_mode(plat::capture::FocusMode::auto_focus);
  let_adjustments_end();
  const size_t before = recorder_->count();
  // The poster thread is joined before settling, so the change has been posted before any check
  // runs.
  std::thread poster([&] { plat::capture::sim::subject_area_changed(*device); });
  poster.join();
  ASSERT_TRUE(settle());
  EXPECT_EQ(device->focus_point(), (plat::geo::Point{0.5, 0.5}));
  ASSERT_GT(recorder_->count(), before);
  // The refocus's first notice is "will start focus", the same first notice a tap produces.
  EXPECT_EQ(recorder_->notices()[before], "will start focus");
  EXPECT_FALSE(recorder_->all_on_main());
  engine_->stop();
}

// Start, tap, switch and stop from the main thread while the cameras change on their own from
// another thread: the handlers read the current device while the session queue replaces it.
// Under ThreadSanitizer any unguarded read shows as a race.
TEST_F(TapToFocus, ObservationsFireWhileTheSessionStartsSwitchesAndStops) {
  std::atomic<bool> done{false};
  // On every pass this thread flips focus and exposure adjusting on both cameras and steps the
  // lens through 0.0 to 0.9. It stops once done is set.
  std::thread camera_life([&] {
    const auto cameras = {back_camera(), front_camera()};
    for (int i = 0; !done.load(); ++i) {
      for (const auto& camera : cameras) {
        plat::capture::sim::set_adjusting(*camera, Adjustment::focus, i % 2 == 0);
        plat::capture::sim::set_adjusting(*camera, Adjustment::exposure, i % 2 == 0);
        plat::capture::sim::move_lens(*camera, static_cast<float>(i % 10) / 10);
      }
      std::this_thread::yield();
    }
  });
  // Each of twenty rounds starts, taps, flips, zooms and drains the main loop before stopping, so
  // camera changes land during every phase.
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(engine_->start().ok());
    engine_->focus_expose_and_adjust_white_balance({0.3, 0.3});
    engine_->flip_capture_device_position();
    engine_->set_video_zoom_factor(2);
    MainLoop::drain();
    engine_->stop();
    // Not `settle`: the other thread keeps notices coming.
    ASSERT_TRUE(MainLoop::run_until([&] { return !engine_->capture_session_exists(); }));
  }
  // The camera thread is stopped and joined before the final settle, which would otherwise keep
  // seeing new notices.
  done = true;
  camera_life.join();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine_->capture_session_exists());
  // Unlike the subject-area test, every notice here must have arrived on the main thread.
  EXPECT_TRUE(recorder_->all_on_main());
}

}  // namespace
}  // namespace molk_zuzo
