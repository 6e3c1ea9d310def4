/*
 * Tests the capture engine's device setters and readings against a simulated camera that has a
 * flash and a torch. The fixture installs that camera and makes it the engine's current device on
 * the session queue. Setters hand their work to that queue, so tests flush before looking at the
 * device. Most tests are tables: each case prepares the device under its lock, snapshots it as a
 * DeviceState, runs one engine action, flushes, then compares the snapshot and the captured
 * console lines. Failures and busy states are injected through simulator hooks such as fail_lock
 * and set_adjusting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <plat/capture/device_input.h>
#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>

#include "device_test_support.h"
#include "engine_under_test.h"

namespace molk_zuzo {
namespace {

using plat::capture::Device;
using plat::capture::ExposureMode;
using plat::capture::FlashMode;
using plat::capture::FocusMode;
using plat::capture::TorchMode;
using plat::capture::WhiteBalanceGains;
using plat::capture::WhiteBalanceMode;
using plat::media::Time;

// Non-finite inputs for the guard cases, which expect such values to be dropped with no change and
// no console line.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Everything a control may change on a device.
struct DeviceState {
  // of() below fills these fields by position through an aggregate initializer, so a new field
  // needs its getter added at the same place in that list.
  FocusMode focus_mode;
  ExposureMode exposure_mode;
  WhiteBalanceMode white_balance_mode;
  TorchMode torch_mode;
  float lens_position;
  double zoom_factor;
  WhiteBalanceGains gains;
  Time exposure_duration;
  float iso;
  float target_bias;
  plat::geo::Point focus_point;
  plat::geo::Point exposure_point;
  bool subject_area_monitoring;
  // The defaulted memberwise comparison lets one EXPECT_EQ assert that an action changed none of
  // these controls.
  bool operator==(const DeviceState&) const = default;

  // Reads every value through the device's own getters, so a comparison sees what the device holds
  // rather than what the engine reports.
  static DeviceState of(const Device& d) {
    return {d.focus_mode(),        d.exposure_mode(),     d.white_balance_mode(),
            d.torch_mode(),        d.lens_position.get(), d.zoom_factor.get(),
            d.white_balance_gains.get(), d.exposure_duration.get(), d.iso.get(),
            d.target_bias.get(),   d.focus_point(),       d.exposure_point(),
            d.subject_area_monitoring()};
  }
};

class DeviceControls : public plat::testing::CaptureTest {
 protected:
  DeviceControls() : device_(testing::install_camera_with_flash_and_torch()) {
    // Runs on the session queue so that setters issued later by the test find this camera current.
    engine_->on_session_queue([&] { engine_->set_current_device(device_); });
  }

  // Lets queued setters run.
  void flush() { engine_->on_session_queue([] {}); }

  // A change of the test's own, made on the device under its lock.
  void on_device(const std::function<void(Device&)>& change) {
    // Applies the change with the device locked for configuration, bypassing the engine entirely.
    testing::change_locked(*device_, change);
  }

  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  plat::capture::DevicePtr device_;
};

using EngineAction = std::function<void(CaptureEngine&)>;
using DeviceSetUp = std::function<void(Device&)>;

// Set-ups for table cases: kAsItIs keeps the installed defaults, while the locked ones put the
// device in the mode that the lens, temperature and tint setters need before they act (see the
// guard cases below).
const DeviceSetUp kAsItIs = [](Device&) {};
const DeviceSetUp kFocusLocked = [](Device& d) { d.set_focus_mode(FocusMode::locked); };
const DeviceSetUp kWhiteBalanceLocked = [](Device& d) {
  d.set_white_balance_mode(WhiteBalanceMode::locked);
};

// Every setter whose device lock fails prints one line with its own label and leaves the device
// untouched. Labels are not unique per setter: expose_with_duration and expose_with_iso both print
// setExposureModeCustom, and temperature and tint both print deviceWhiteBalanceGains.
TEST_F(DeviceControls, AFailedLockPrintsTheControlsLineAndChangesNothing) {
  struct Case {
    DeviceSetUp set_up;
    EngineAction action;
    std::string line;
  };
  const std::vector<Case> cases{
      {kAsItIs, [](CaptureEngine& e) { e.set_torch_mode(TorchMode::on); }, "torchMode"},
      {kAsItIs, [](CaptureEngine& e) { e.set_focus_mode(FocusMode::auto_focus); }, "focusMode"},
      {kFocusLocked, [](CaptureEngine& e) { e.set_lens_position(0.3f); }, "lens position"},
      {kAsItIs, [](CaptureEngine& e) { e.focus_at_adjusted_point_of_interest({0.2, 0.3}); },
       "focusAtAdjustedPointOfInterest"},
      {kAsItIs, [](CaptureEngine& e) { e.set_exposure_mode(ExposureMode::locked); },
       "exposureMode"},
      {kAsItIs, [](CaptureEngine& e) { e.expose_at_adjusted_point_of_interest({0.2, 0.3}); },
       "exposeAtAdjustedPointOfInterest"},
      {kAsItIs, [](CaptureEngine& e) { e.expose_with_duration(0.5, 2, 0); },
       "setExposureModeCustom"},
      {kAsItIs, [](CaptureEngine& e) { e.expose_with_iso(200); }, "setExposureModeCustom"},
      {kAsItIs, [](CaptureEngine& e) { e.expose_with_target_bias(1); }, "setExposureTargetBias"},
      {kAsItIs, [](CaptureEngine& e) { e.set_white_balance_mode(WhiteBalanceMode::locked); },
       "whiteBalanceMode"},
      {kWhiteBalanceLocked, [](CaptureEngine& e) { e.set_white_balance_temperature(4000); },
       "deviceWhiteBalanceGains"},
      {kWhiteBalanceLocked, [](CaptureEngine& e) { e.set_white_balance_tint(50); },
       "deviceWhiteBalanceGains"},
      {kAsItIs, [](CaptureEngine& e) { e.adjust_white_balance_gains({2, 2, 2}); },
       "setWhiteBalanceModeLocked"},
      {kAsItIs, [](CaptureEngine& e) { e.set_video_zoom_factor(2); }, "zoomFactor"},
      {kAsItIs, [](CaptureEngine& e) { e.focus_expose_and_adjust_white_balance({0.2, 0.3}); },
       "focusExposeAndAdjustWhiteBalance"},
  };
  // Cases share one device, so whatever an earlier case left on it is part of a later case's
  // starting point.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    on_device(c.set_up);
    // Lets the set-up's effects finish so the snapshot does not catch the device mid-change.
    ASSERT_TRUE(settle());
    const auto before = DeviceState::of(*device_);
    plat::capture::sim::fail_lock(*device_, true);
    // Capture starts only now, so the expected list holds the action's line alone.
    plat::log::sim::Capture console;
    c.action(*engine_);
    flush();
    EXPECT_EQ(console.printed(),
              std::vector<std::string>{"CaptureEngine, " + c.line +
                                       " failed to lock device for configuration"});
    EXPECT_EQ(DeviceState::of(*device_), before);
    // Locking works again before the next case, whose set-up needs the lock.
    plat::capture::sim::fail_lock(*device_, false);
  }
}

// Out-of-range values are clamped and the clamped value is what reads back: temperature to 3000 to
// 8000 K, tint to plus or minus 150, zoom to 1 to 16 and lens position to 0 to 1. For example 2500
// K reads back 3000 and zoom 100 reads back 16, while in-range 4500 K and zoom 3 come back as set.
TEST_F(DeviceControls, ClampedValuesReadBack) {
  struct Case {
    std::string name;
    DeviceSetUp set_up;
    EngineAction action;
    std::function<float(CaptureEngine&)> reading;
    float expected;
  };
  const auto temperature = [](CaptureEngine& e) { return e.white_balance_temperature(); };
  const auto tint = [](CaptureEngine& e) { return e.white_balance_tint(); };
  const auto zoom = [](CaptureEngine& e) { return e.video_zoom_factor(); };
  const auto lens = [](CaptureEngine& e) { return e.lens_position(); };
  const std::vector<Case> cases{
      {"2500 K", kWhiteBalanceLocked,
       [](CaptureEngine& e) { e.set_white_balance_temperature(2500); }, temperature, 3000},
      {"9000 K", kWhiteBalanceLocked,
       [](CaptureEngine& e) { e.set_white_balance_temperature(9000); }, temperature, 8000},
      {"4500 K", kWhiteBalanceLocked,
       [](CaptureEngine& e) { e.set_white_balance_temperature(4500); }, temperature, 4500},
      {"tint -200", kWhiteBalanceLocked, [](CaptureEngine& e) { e.set_white_balance_tint(-200); },
       tint, -150},
      {"tint 300", kWhiteBalanceLocked, [](CaptureEngine& e) { e.set_white_balance_tint(300); },
       tint, 150},
      {"zoom 0.5", kAsItIs, [](CaptureEngine& e) { e.set_video_zoom_factor(0.5f); }, zoom, 1},
      {"zoom 100", kAsItIs, [](CaptureEngine& e) { e.set_video_zoom_factor(100); }, zoom, 16},
      {"zoom 3", kAsItIs, [](CaptureEngine& e) { e.set_video_zoom_factor(3); }, zoom, 3},
      {"lens 1.5", kFocusLocked, [](CaptureEngine& e) { e.set_lens_position(1.5f); }, lens, 1},
      {"lens -0.2", kFocusLocked, [](CaptureEngine& e) { e.set_lens_position(-0.2f); }, lens, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    on_device(c.set_up);
    c.action(*engine_);
    flush();
    EXPECT_NEAR(c.reading(*engine_), c.expected, 1e-2);
  }
}

// Each case breaks one guard and expects no change and no console line, unlike the lock-failure
// test above. Guards covered: lens only with focus locked, temperature and tint only with white
// balance locked, point and exposure setters not while the matching adjustment runs, a mode equal
// to the current one, a torch on a camera without one, non-finite values, and duration 0 with
// power -1.
TEST_F(DeviceControls, GuardsThatFailChangeNothingSilently) {
  struct Case {
    std::string name;
    DeviceSetUp set_up;
    EngineAction action;
  };
  const auto adjusting = [](plat::capture::Adjustment adjustment) {
    return [adjustment](Device& d) { plat::capture::sim::set_adjusting(d, adjustment, true); };
  };
  const auto focus_busy = adjusting(plat::capture::Adjustment::focus);
  const auto exposure_busy = adjusting(plat::capture::Adjustment::exposure);
  const std::vector<Case> cases{
      {"lens while focusing automatically", kAsItIs,
       [](CaptureEngine& e) { e.set_lens_position(0.3f); }},
      {"temperature while not locked", kAsItIs,
       [](CaptureEngine& e) { e.set_white_balance_temperature(4000); }},
      {"tint while not locked", kAsItIs, [](CaptureEngine& e) { e.set_white_balance_tint(10); }},
      {"point focus while focusing", focus_busy,
       [](CaptureEngine& e) { e.focus_expose_and_adjust_white_balance({0.1, 0.1}); }},
      {"point focus while exposing", exposure_busy,
       [](CaptureEngine& e) { e.focus_expose_and_adjust_white_balance({0.1, 0.1}); }},
      {"focus point while exposing", exposure_busy,
       [](CaptureEngine& e) { e.focus_at_adjusted_point_of_interest({0.1, 0.1}); }},
      {"exposure point while exposing", exposure_busy,
       [](CaptureEngine& e) { e.expose_at_adjusted_point_of_interest({0.1, 0.1}); }},
      {"ISO while exposing", exposure_busy, [](CaptureEngine& e) { e.expose_with_iso(400); }},
      {"bias while exposing", exposure_busy,
       [](CaptureEngine& e) { e.expose_with_target_bias(2); }},
      {"duration while exposing", exposure_busy,
       [](CaptureEngine& e) { e.expose_with_duration(0.5, 1, 0); }},
      {"same focus mode", kAsItIs,
       [](CaptureEngine& e) { e.set_focus_mode(FocusMode::continuous_auto_focus); }},
      {"torch on a device without one", kAsItIs,
       [](CaptureEngine& e) { e.set_torch_mode(TorchMode::on); }},
      {"lens not a number", kFocusLocked, [](CaptureEngine& e) { e.set_lens_position(kNaN); }},
      {"zoom not a number", kAsItIs, [](CaptureEngine& e) { e.set_video_zoom_factor(kNaN); }},
      {"temperature infinite", kWhiteBalanceLocked,
       [](CaptureEngine& e) { e.set_white_balance_temperature(kInfinity); }},
      {"tint not a number", kWhiteBalanceLocked,
       [](CaptureEngine& e) { e.set_white_balance_tint(kNaN); }},
      {"ISO not a number", kAsItIs, [](CaptureEngine& e) { e.expose_with_iso(kNaN); }},
      {"bias infinite", kAsItIs, [](CaptureEngine& e) { e.expose_with_target_bias(-kInfinity); }},
      {"gains not a number", kAsItIs,
       [](CaptureEngine& e) { e.adjust_white_balance_gains({kNaN, 2, 2}); }},
      {"duration not a number", kAsItIs,
       [](CaptureEngine& e) { e.expose_with_duration(kNaN, 1, 0); }},
      {"no duration at all", kAsItIs, [](CaptureEngine& e) { e.expose_with_duration(0, -1, 0); }},
  };
  // Each case reinstalls the standard simulated devices and takes their back camera, so no case
  // inherits another's state; the torch case relies on that back camera having no torch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::capture::sim::Registry::install(
        plat::capture::sim::standard_devices(plat::capture::Emission::manual));
    device_ = back_camera();
    // Making the fresh camera current means the action meets its guard rather than the no-device
    // path tested below.
    engine_->on_session_queue([&] { engine_->set_current_device(device_); });
    on_device(c.set_up);
    ASSERT_TRUE(settle());
    const auto before = DeviceState::of(*device_);
    plat::log::sim::Capture console;
    c.action(*engine_);
    flush();
    // A second settle lets anything the action started finish, so a late change would still show
    // in the comparison.
    ASSERT_TRUE(settle());
    EXPECT_EQ(DeviceState::of(*device_), before);
    EXPECT_TRUE(console.printed().empty());
  }
}

// With no current device every reading falls back to a fixed value: temperature 8000 and tint 150,
// the tops of their clamp ranges, lens 1, zoom 1, every mode locked, torch off and neither flash
// nor torch.
TEST_F(DeviceControls, WithoutADeviceReadingsHaveTheirDefaultsAndSettersDoNothing) {
  engine_->on_session_queue([&] { engine_->set_current_device(nullptr); });
  EXPECT_FLOAT_EQ(engine_->white_balance_temperature(), 8000);
  EXPECT_FLOAT_EQ(engine_->white_balance_tint(), 150);
  EXPECT_FLOAT_EQ(engine_->lens_position(), 1);
  EXPECT_FLOAT_EQ(engine_->video_zoom_factor(), 1);
  EXPECT_EQ(engine_->focus_mode(), FocusMode::locked);
  EXPECT_EQ(engine_->exposure_mode(), ExposureMode::locked);
  EXPECT_EQ(engine_->white_balance_mode(), WhiteBalanceMode::locked);
  EXPECT_EQ(engine_->torch_mode(), TorchMode::off);
  EXPECT_FALSE(engine_->is_flash_available());
  EXPECT_FALSE(engine_->is_torch_available());
  EXPECT_FALSE(engine_->is_adjusting_focus());
  // Without a device the answer for a locked exposure is continuous automatic white balance.
  EXPECT_EQ(engine_->white_balance_mode_best_for_exposure_mode(ExposureMode::locked),
            WhiteBalanceMode::continuous_auto_white_balance);

  // The camera still exists, only no longer current, so its snapshot shows whether any setter
  // reached it.
  const auto before = DeviceState::of(*device_);
  plat::log::sim::Capture console;
  engine_->set_focus_mode(FocusMode::auto_focus);
  engine_->set_video_zoom_factor(2);
  engine_->set_white_balance_temperature(4000);
  engine_->focus_expose_and_adjust_white_balance({0.1, 0.1});
  engine_->expose_with_duration(0.5, 1, 0);
  engine_->adjust_white_balance_gains({2, 2, 2});
  flush();
  EXPECT_EQ(DeviceState::of(*device_), before);
  EXPECT_TRUE(console.printed().empty());
}

// Maps a duration in 0..1 to seconds between this format's bounds, 1/8000 s and 1/3 s: minimum +
// (maximum - minimum) * duration^power, a duration above 1 taken as 1. With duration 0, a limit
// between the bounds replaces the minimum. For 0.5 with power 2: a quarter of the span 0.333208 is
// 0.083302, plus 0.000125 gives about 0.083427 s.
TEST_F(DeviceControls, CustomExposureByDurationStaysInsideTheFormatsRange) {
  const double minimum = 1.0 / 8000, maximum = 1.0 / 3;
  const struct {
    const char* name;
    double duration, power, limit;
    double seconds;
  } cases[] = {
      {"0 gives the lower bound", 0, 2, 0, minimum},
      {"1 gives the maximum", 1, 2, 0, maximum},
      {"0.5 squared is a quarter of the way", 0.5, 2, 0, minimum + (maximum - minimum) / 4},
      {"a limit below the minimum has no effect", 0, 1, 1.0 / 100000, minimum},
      {"a limit raises the lower bound", 0, 1, 0.01, 0.01},
      {"a limit above the maximum stays at the maximum", 0, 1, 1.0, maximum},
      {"a duration above 1 counts as 1", 3, 1, 0, maximum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_->expose_with_duration(c.duration, c.power, c.limit);
    EXPECT_EQ(device_->exposure_mode(), ExposureMode::custom);
    EXPECT_NEAR(device_->exposure_duration.get().seconds(), c.seconds, 1e-9);
    // Stored at a timescale of 1,000,000,000, so one tick is a nanosecond, the same size as the
    // tolerance above.
    EXPECT_EQ(device_->exposure_duration.get().timescale, 1'000'000'000);
  }
  // ISO and target bias are clamped too: 10 becomes 34, 5000 becomes 3264, and a bias of -9
  // becomes -8.
  engine_->expose_with_iso(10);
  EXPECT_FLOAT_EQ(device_->iso.get(), 34);
  engine_->expose_with_iso(5000);
  EXPECT_FLOAT_EQ(device_->iso.get(), 3264);
  engine_->expose_with_target_bias(-9);
  EXPECT_FLOAT_EQ(device_->target_bias.get(), -8);
}

// Locking the exposure also picks the white balance from the photo configuration's flash mode:
// locked when the flash is off, continuous automatic when it is on or automatic.
TEST_F(DeviceControls, LockingTheExposureChoosesTheWhiteBalanceThatGoesWithTheFlash) {
  const struct {
    FlashMode flash;
    WhiteBalanceMode white_balance;
  } cases[] = {
      {FlashMode::off, WhiteBalanceMode::locked},
      {FlashMode::on, WhiteBalanceMode::continuous_auto_white_balance},
      {FlashMode::automatic, WhiteBalanceMode::continuous_auto_white_balance},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flash));
    // Resets both modes first, so the white balance seen afterwards comes from this case's lock
    // alone.
    on_device([](Device& d) {
      d.set_exposure_mode(ExposureMode::continuous_auto_exposure);
      d.set_white_balance_mode(WhiteBalanceMode::auto_white_balance);
    });
    engine_->photo_configuration()->set_flash_mode(c.flash);
    engine_->set_exposure_mode(ExposureMode::locked);
    EXPECT_EQ(device_->exposure_mode(), ExposureMode::locked);
    EXPECT_EQ(device_->white_balance_mode(), c.white_balance);
  }
  // An unlocked exposure such as auto_expose, with the flash off, gives auto_white_balance.
  engine_->photo_configuration()->set_flash_mode(FlashMode::off);
  engine_->set_exposure_mode(ExposureMode::auto_expose);
  EXPECT_EQ(device_->white_balance_mode(), WhiteBalanceMode::auto_white_balance);
}

// set_flash_mode stores a mode only when there is a photo output and the camera supports it;
// otherwise flash_mode() keeps its previous value, off at first, and the later request for on
// leaves automatic in place.
TEST_F(DeviceControls, TheFlashModeIsStoredOnlyWhenThePhotoOutputSupportsIt) {
  // No photo output: nothing is stored.
  engine_->set_flash_mode(FlashMode::on);
  EXPECT_EQ(engine_->flash_mode(), FlashMode::off);

  const auto session = plat::capture::Session::make();
  const auto output = plat::capture::PhotoOutput::make();
  session->begin_configuration();
  session->add_input(*plat::capture::DeviceInput::make(device_));
  session->add_output(output);
  session->commit_configuration();
  engine_->on_session_queue([&] { engine_->set_photo_output(output); });
  engine_->set_flash_mode(FlashMode::automatic);
  EXPECT_EQ(engine_->flash_mode(), FlashMode::automatic);
  EXPECT_EQ(engine_->photo_configuration()->flash_mode(), FlashMode::automatic);

  // A camera without a flash: its photo output offers only off, and the setter needs a flash.
  plat::capture::sim::Registry::install(
      plat::capture::sim::standard_devices(plat::capture::Emission::manual));
  engine_->on_session_queue([&] { engine_->set_current_device(back_camera()); });
  engine_->set_flash_mode(FlashMode::on);
  EXPECT_EQ(engine_->flash_mode(), FlashMode::automatic);
}

// A setter called inside a session-queue block runs after that block, so it acts on the device
// current by then: the original camera keeps zoom 1 and the other one gets 4.
TEST_F(DeviceControls, QueuedSettersActOnTheDeviceCurrentWhenTheyRun) {
  const auto other = Device::make(plat::capture::DeviceSpec::camera(
      "other", plat::capture::Position::front, plat::capture::synthetic_camera()));
  engine_->on_session_queue([&] {
    engine_->set_video_zoom_factor(4);  // queued behind this block
    engine_->set_current_device(other);
  });
  flush();
  EXPECT_EQ(device_->zoom_factor.get(), 1.0);
  EXPECT_EQ(other->zoom_factor.get(), 4.0);
  EXPECT_FLOAT_EQ(engine_->video_zoom_factor(), 4);
}

TEST_F(DeviceControls, TheTorchGoesOnWhereTheDeviceHasOne) {
  engine_->set_torch_mode(TorchMode::on);
  flush();
  EXPECT_EQ(engine_->torch_mode(), TorchMode::on);
  EXPECT_TRUE(device_->torch_active.get());
  EXPECT_TRUE(engine_->is_torch_available());
  EXPECT_TRUE(engine_->is_flash_available());
  // The flash reading follows the device at once, with no flush, when the simulator withdraws the
  // flash.
  plat::capture::sim::set_flash_available(*device_, false);
  EXPECT_FALSE(engine_->is_flash_available());
}

}  // namespace
}  // namespace molk_zuzo
