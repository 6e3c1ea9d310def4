/*
 * Tests how the engine watches its current device and turns device changes into delegate notices.
 * A DeviceNoticeRecorder is the device, flash and video delegate; tests change the simulated
 * device, then settle so notices posted to the main queue arrive before the list is read. Besides
 * notice order, they check that the handlers run when an adjustment settles turn subject area
 * monitoring on, log failed locks, and leave alone a camera the engine has switched away from. The
 * last fixture adds a photo output to observe flash scenes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <plat/capture/device_input.h>
#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/deadline.h>
#include <plat/testing/wait.h>

#include "device_notice_recorder.h"
#include "device_test_support.h"
#include "engine_under_test.h"
#include "running_engine.h"

namespace molk_zuzo {
namespace {

using plat::capture::Adjustment;
using plat::capture::Device;
using plat::capture::ExposureMode;
using plat::capture::FocusMode;
using plat::capture::WhiteBalanceMode;
using plat::dispatch::MainLoop;
using Notices = std::vector<std::string>;

class DeviceObservation : public plat::testing::CaptureTest {
 protected:
  // Delegates are set before observation starts, so the first notices are recorded too.
  DeviceObservation() : device_(testing::install_camera_with_flash_and_torch()) {
    engine_->set_device_delegate(recorder_);
    engine_->set_flash_delegate(recorder_);
    engine_->set_video_delegate(recorder_);
    observe(device_);
  }

  // Makes `device` the current one, observed alone.
  void observe(const plat::capture::DevicePtr& device) {
    // Observers come off the old device before the new one is made current and observed, so only
    // one device is heard at a time.
    engine_->on_session_queue([&] {
      engine_->remove_capture_device_observers();
      engine_->set_current_device(device);
      engine_->add_capture_device_observers(device);
    });
  }

  void on_device(const std::function<void(Device&)>& change) {
    testing::change_locked(*device_, change);
  }

  // Lets everything queued run, the main-queue notices included; the notices so far.
  Notices notices() {
    // Settling first delivers the notices queued for the main thread, which would otherwise be
    // missing from the list.
    EXPECT_TRUE(settle());
    return recorder_->notices();
  }

  // The notices from `count` on, once there are at least `count + expected` of them.
  Notices notices_after(size_t count, size_t expected) {
    // Waits until enough notices have come, then returns those from index count on; extras beyond
    // the expected number are returned as well.
    EXPECT_TRUE(MainLoop::run_until([&] { return recorder_->count() >= count + expected; }));
    const auto all = notices();
    return Notices(all.begin() + static_cast<std::ptrdiff_t>(count), all.end());
  }

  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  const std::shared_ptr<DeviceNoticeRecorder> recorder_ = std::make_shared<DeviceNoticeRecorder>();
  plat::capture::DevicePtr device_;
};

// Setting a focus point starts a simulated automatic focus run that advancing the clock by 0.3 s
// carries through: one start, three lens notices and one stop, after which monitoring is on and
// every notice came on the main thread.
TEST_F(DeviceObservation, AContinuousFocusRunEndsWithMonitoringOnAndOneStopNotice) {
  on_device([](Device& d) { d.set_focus_point({0.5, 0.2}); });
  ASSERT_TRUE(settle());
  plat::clock::sim::advance(0.3);
  // One lens notice per step, each with the lens position when the notice runs.
  const auto lens_reading = [](const std::string& notice) {
    // rfind from position 0 matches only at the start, so any notice beginning with "lens "
    // becomes "lens".
    return notice.rfind("lens ", 0) == 0 ? std::string("lens") : notice;
  };
  auto received = notices_after(0, 5);
  // Checked before the lens values are erased: the third lens notice, at index 3, carries 0.80.
  EXPECT_EQ(received.at(3), "lens 0.80");
  std::transform(received.begin(), received.end(), received.begin(), lens_reading);
  EXPECT_EQ(received, (Notices{"will start focus", "lens", "lens", "lens", "did stop focus"}));
  EXPECT_TRUE(device_->subject_area_monitoring());
  EXPECT_TRUE(recorder_->all_on_main());
}

// With focus locked an adjustment still gives start and stop notices, but the lens move gives none
// and monitoring stays off.
TEST_F(DeviceObservation, ALockedFocusSettlesWithoutTouchingMonitoring) {
  on_device([](Device& d) { d.set_focus_mode(FocusMode::locked); });
  ASSERT_TRUE(settle());
  plat::capture::sim::set_adjusting(*device_, Adjustment::focus, true);
  plat::capture::sim::move_lens(*device_, 0.9f);  // locked: no lens notice
  plat::capture::sim::set_adjusting(*device_, Adjustment::focus, false);
  EXPECT_EQ(notices(), (Notices{"will start focus", "did stop focus"}));
  EXPECT_FALSE(device_->subject_area_monitoring());
}

// One failed lock in a settle handler prints a line naming which ending failed, yet both notices
// still come and monitoring stays off.
TEST_F(DeviceObservation, ASettleWhoseLockFailsSaysSoAndStillNotifies) {
  const struct {
    Adjustment adjustment;
    std::string line;
    Notices notices;
  } cases[] = {
      {Adjustment::focus,
       "CaptureEngine, focus ending failed to lock device for configuration",
       {"will start focus", "did stop focus"}},
      {Adjustment::exposure,
       "CaptureEngine, exposure ending failed to lock device for configuration",
       {"will change exposure", "did change exposure"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t before = recorder_->count();
    plat::log::sim::Capture console;
    plat::capture::sim::set_adjusting(*device_, c.adjustment, true);
    // Only the next lock fails, so later cases lock normally.
    plat::capture::sim::fail_next_locks(*device_, 1);
    plat::capture::sim::set_adjusting(*device_, c.adjustment, false);
    EXPECT_EQ(notices_after(before, 2), c.notices);
    EXPECT_EQ(console.printed(), Notices{c.line});
    EXPECT_FALSE(device_->subject_area_monitoring());
  }
}

// Exposure settling while the focus still adjusts yields no did-change-exposure notice, even after
// the focus ends; the focus ending alone turns monitoring on.
TEST_F(DeviceObservation, ExposureSettlingWhileFocusingWaitsForTheFocus) {
  plat::capture::sim::set_adjusting(*device_, Adjustment::focus, true);
  plat::capture::sim::set_adjusting(*device_, Adjustment::exposure, true);
  plat::capture::sim::set_adjusting(*device_, Adjustment::exposure, false);
  EXPECT_EQ(notices(), (Notices{"will start focus", "will change exposure"}));
  plat::capture::sim::set_adjusting(*device_, Adjustment::focus, false);
  EXPECT_EQ(notices(), (Notices{"will start focus", "will change exposure", "did stop focus"}));
  EXPECT_TRUE(device_->subject_area_monitoring());
}

// Cases share one device, so each counts only the notices after its own change. Losing the torch
// also reports the torch inactive, and exposure values, bias, gains and target offset produce no
// notice the recorder keeps.
TEST_F(DeviceObservation, EachObservedChangeAndItsNotice) {
  struct Case {
    std::string change;
    std::function<void(Device&)> apply;
    Notices notices;
  };
  // Wraps a change so it runs with the device locked for configuration.
  const auto locked = [](std::function<void(Device&)> change) {
    return [change](Device& d) { testing::change_locked(d, change); };
  };
  const std::vector<Case> cases{
      {"white balance starts and settles",
       [](Device& d) {
         plat::capture::sim::set_adjusting(d, Adjustment::white_balance, true);
         plat::capture::sim::set_adjusting(d, Adjustment::white_balance, false);
       },
       {"will change white balance", "did change white balance"}},
      {"torch on",
       locked([](Device& d) { d.set_torch_mode(plat::capture::TorchMode::on); }),
       {"torch active"}},
      {"flash availability, twice",
       [](Device& d) {
         plat::capture::sim::set_flash_available(d, false);
         plat::capture::sim::set_flash_available(d, true);
       },
       {"availability", "availability"}},
      {"torch availability",
       [](Device& d) { plat::capture::sim::set_torch_available(d, false); },
       {"availability", "torch active"}},
      {"lens of automatic focusing",
       [](Device& d) { plat::capture::sim::move_lens(d, 0.25f); },
       {"lens 0.25"}},
      {"zoom", locked([](Device& d) { d.set_zoom_factor(2.5); }), {"zoom 2.50"}},
      {"exposure values and gains",
       locked([](Device& d) {
         d.set_custom_exposure(plat::media::Time::make(1, 100), 400.0f);
         d.set_target_bias(1);
         d.lock_white_balance({2, 2, 2});
         d.target_offset.set(0.5f);
       }),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const size_t before = recorder_->count();
    c.apply(*device_);
    const auto all = notices();
    EXPECT_EQ(Notices(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.notices);
  }
  EXPECT_TRUE(recorder_->all_on_main());
}

// After observe(other), the fixture's camera may focus, move its lens and lose its flash without a
// single notice, while the same lens move on the new camera is heard.
TEST_F(DeviceObservation, AfterASwitchTheOldDeviceIsNotHeard) {
  const auto other = Device::make(plat::capture::DeviceSpec::camera(
      "other", plat::capture::Position::front, plat::capture::synthetic_camera()));
  observe(other);
  plat::capture::sim::set_adjusting(*device_, Adjustment::focus, true);
  plat::capture::sim::move_lens(*device_, 0.1f);
  plat::capture::sim::set_flash_available(*device_, false);
  EXPECT_EQ(notices(), Notices{});
  plat::capture::sim::move_lens(*other, 0.1f);
  EXPECT_EQ(notices(), Notices{"lens 0.10"});
}

// With no device delegate nothing is recorded, yet the settle handler still turns monitoring on.
TEST_F(DeviceObservation, NoticesWithoutADelegateAreSkipped) {
  engine_->set_device_delegate({});
  plat::capture::sim::set_adjusting(*device_, Adjustment::focus, true);
  plat::capture::sim::set_adjusting(*device_, Adjustment::focus, false);
  EXPECT_EQ(notices(), Notices{});
  EXPECT_TRUE(device_->subject_area_monitoring());
}

using ObservationAcrossASwitch = testing::RunningEngine;

// A settle notice of the old camera whose handler is already running when the engine switches
// cameras finishes on the old camera: the new camera keeps its state and no notice comes.
TEST_F(ObservationAcrossASwitch, ASettleHandlerStillRunningAfterASwitchLeavesTheNewCameraAlone) {
  // For each adjustment, the old camera's settle notice is held inside its handler while the
  // engine switches to the front camera. Monitoring on the new camera is turned off and the log
  // cleared just before release, so a handler acting on the new camera would turn monitoring back
  // on or log the notice name.
  const struct {
    Adjustment adjustment;
    std::string notice;
  } cases[] = {{Adjustment::focus, "did_stop_focus"}, {Adjustment::exposure, "did_change_exposure"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    const auto old_camera = back_camera();
    const auto new_camera = front_camera();
    // Selecting the back position and waiting out its startup adjustments gives every case the
    // same settled start.
    engine_->set_device_position(old_camera->position());  // settled, as a case begins
    ASSERT_TRUE(settle());
    plat::clock::sim::advance(0.3);
    ASSERT_TRUE(plat::testing::wait_until([&] {
      return !old_camera->adjusting_focus.get() && !old_camera->adjusting_exposure.get();
    }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(engine_->current_device(), old_camera);

    // Starts a fresh adjustment on the old camera, whose settle notice is the one held below.
    engine_->focus_expose_and_adjust_white_balance({0.5, 0.2});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(old_camera->adjusting(c.adjustment).get());

    plat::capture::sim::AdjustingNoticeHold hold(*old_camera, c.adjustment);
    plat::clock::sim::advance(0.3);
    ASSERT_TRUE(hold.wait_until_held(plat::testing::patient_seconds(60)));
    engine_->set_device_position(new_camera->position());
    ASSERT_TRUE(plat::testing::wait_until([&] { return engine_->current_device() == new_camera; }));
    testing::change_locked(*new_camera, [](Device& d) { d.set_subject_area_monitoring(false); });
    log_->clear();

    hold.release();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(new_camera->subject_area_monitoring());
    EXPECT_EQ(log_->count(c.notice), 0u);
  }
}

// Puts the camera and a photo output in a session and has the engine observe that output, so flash
// scene changes reach it.
class FlashSceneObservation : public DeviceObservation {
 protected:
  FlashSceneObservation() {
    session_->begin_configuration();
    session_->add_input(*plat::capture::DeviceInput::make(device_));
    session_->add_output(output_);
    session_->commit_configuration();
    engine_->on_session_queue([&] {
      engine_->set_photo_output(output_);
      engine_->add_capture_output_observers();
    });
  }

  // The flash notices so far; the white balance that a flash scene switches to automatic also
  // starts adjusting, with notices of its own.
  Notices flash_notices() {
    // Keeps only flash active notices, counted over the whole list, since white balance notices
    // are mixed in.
    Notices flash;
    for (const auto& notice : notices())
      if (notice == "flash active") flash.push_back(notice);
    return flash;
  }

  const plat::capture::SessionPtr session_ = plat::capture::Session::make();
  const std::shared_ptr<plat::capture::PhotoOutput> output_ = plat::capture::PhotoOutput::make();
};

// A flash scene with the flash on switches the white balance to continuous automatic. When the
// scene ends with one failed lock, the notice still comes, a line is printed and the white balance
// stays. Once the output observers are removed, a new scene brings no further flash notice.
TEST_F(FlashSceneObservation, AFlashSceneBringsTheWhiteBalanceInLineWithTheFlash) {
  on_device([](Device& d) {
    d.set_exposure_mode(ExposureMode::locked);
    d.set_white_balance_mode(WhiteBalanceMode::locked);
  });
  engine_->photo_configuration()->set_flash_mode(plat::capture::FlashMode::on);
  plat::capture::sim::set_flash_scene(*output_, true);
  EXPECT_EQ(flash_notices(), Notices{"flash active"});
  EXPECT_EQ(device_->white_balance_mode(), WhiteBalanceMode::continuous_auto_white_balance);

  engine_->photo_configuration()->set_flash_mode(plat::capture::FlashMode::off);
  plat::log::sim::Capture console;
  plat::capture::sim::fail_next_locks(*device_, 1);
  plat::capture::sim::set_flash_scene(*output_, false);
  EXPECT_EQ(flash_notices(), (Notices{"flash active", "flash active"}));
  EXPECT_EQ(
      console.printed(),
      Notices{"CaptureEngine, failed to lock device for white balance exposure configuration"});
  EXPECT_EQ(device_->white_balance_mode(), WhiteBalanceMode::continuous_auto_white_balance);

  engine_->on_session_queue([&] { engine_->remove_capture_output_observers(); });
  plat::capture::sim::set_flash_scene(*output_, true);
  EXPECT_EQ(flash_notices().size(), 2u);
}

}  // namespace
}  // namespace molk_zuzo
