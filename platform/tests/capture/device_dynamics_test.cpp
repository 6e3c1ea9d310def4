/*
 * Tests the simulated camera Device. Adjustments for focus, exposure and white balance run as
 * steps paced by the simulated clock. Their observed properties change on the device's queue, and
 * what starts, restarts or ends a run is checked, including observers that lock the device or stop
 * observing mid-notice. Tests without the fixture cover white-balance conversions, clamping in the
 * locked setters, and the death of any setter called without the configuration lock.
 */
#include <plat/capture/device.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/deadline.h>
#include <plat/testing/wait.h>

namespace plat::capture {
namespace {

using testing::wait_until;

// Every change of one observed property, with whether it came on the device's queue.
template <typename T>
class ChangeLog {
 public:
  // The device queue is captured once, and each callback records its value together with whether
  // it ran on that queue. The mutex guards the logs because callbacks arrive on another thread
  // while the test reads them.
  ChangeLog(kvo::Property<T>& property, const DevicePtr& device)
      : observation_(property.observe([this, queue = device->queue()](const T& value) {
          std::lock_guard lock(mutex_);
          values_.push_back(value);
          on_device_queue_.push_back(dispatch::current_queue() == queue);
        })) {}
  // Returns a copy taken under the lock, so callers never read the vectors while a callback
  // appends.
  std::vector<T> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  size_t size() const { return values().size(); }
  // After invalidation no later change is logged, which the held-notice test relies on.
  void end_observation() { observation_.invalidate(); }
  bool all_on_device_queue() const {
    std::lock_guard lock(mutex_);
    for (bool on : on_device_queue_)
      if (!on) return false;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> values_;
  std::vector<bool> on_device_queue_;
  // This is declared last, so it is constructed after the mutex and vectors its callback uses.
  kvo::Observation observation_;
};

// Runs `change` under the configuration lock.
template <typename Change>
void locked(Device& device, Change change) {
  // If locking fails, the ASSERT returns from this helper only. `change` is skipped, and the
  // calling test continues with the failure recorded.
  ASSERT_TRUE(device.lock_for_configuration());
  change();
  device.unlock_for_configuration();
}

class DeviceDynamics : public testing::CaptureTest {};

TEST_F(DeviceDynamics, AFocusPointMovesTheLensInStepsOnTheDeviceQueueAndSettles) {
  const auto device = back_camera();
  ChangeLog<bool> adjusting(device->adjusting_focus, device);
  ChangeLog<float> lens(device->lens_position, device);

  locked(*device, [&] { device->set_focus_point({0.5, 0.2}); });
  ASSERT_TRUE(settle());  // the run has begun and its steps wait for their time
  EXPECT_EQ(adjusting.size(), 1u);
  EXPECT_TRUE(device->adjusting_focus.get());
  EXPECT_EQ(lens.size(), 0u);

  // 0.3 s of simulated time completes this focus run. The lens steps through three values and
  // adjusting then turns false.
  clock::sim::advance(0.3);
  ASSERT_TRUE(wait_until([&] { return adjusting.size() == 2; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(adjusting.values(), (std::vector<bool>{true, false}));
  const auto moves = lens.values();
  ASSERT_EQ(moves.size(), 3u);
  const float expected[] = {0.6f, 0.7f, 0.8f};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(moves[i], expected[i], 1e-6);
  // The last step must land on 0.8 exactly, not just close to it.
  EXPECT_EQ(moves.back(), 0.8f);
  EXPECT_TRUE(adjusting.all_on_device_queue());
  EXPECT_TRUE(lens.all_on_device_queue());
}

TEST_F(DeviceDynamics, TheSettleTimeATestSetsDecidesWhenAdjustingEnds) {
  const auto device = back_camera();
  // Stretches the exposure run to 2 s. After 1 s, two offset values are logged and adjusting is
  // still true. After 2 s, the run has logged four values from 1.0 down to 0.0.
  sim::set_settle_time(*device, Adjustment::exposure, 2.0);
  ChangeLog<float> offset(device->target_offset, device);
  locked(*device, [&] { device->set_exposure_point({0.3, 0.3}); });
  ASSERT_TRUE(settle());
  EXPECT_TRUE(device->adjusting_exposure.get());

  clock::sim::advance(1.0);  // one step of three has come
  ASSERT_TRUE(wait_until([&] { return offset.size() == 2; }));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(device->adjusting_exposure.get());

  clock::sim::advance(1.0);
  ASSERT_TRUE(wait_until([&] { return !device->adjusting_exposure.get(); }));
  const auto values = offset.values();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values.front(), 1.0f);
  EXPECT_EQ(values.back(), 0.0f);
}

TEST_F(DeviceDynamics, WhatStartsAnAdjustment) {
  struct Case {
    std::string change;
    std::function<void(Device&)> apply;
    std::vector<Adjustment> started;
  };
  const std::vector<Case> cases{
      {"focus mode auto from continuous",
       [](Device& d) { d.set_focus_mode(FocusMode::auto_focus); },
       {Adjustment::focus}},
      {"focus mode unchanged",
       [](Device& d) { d.set_focus_mode(FocusMode::continuous_auto_focus); },
       {}},
      {"focus point in continuous focus",
       [](Device& d) {
         d.set_focus_point({0.1, 0.1});
       },
       {Adjustment::focus}},
      {"focus point with focus locked",
       [](Device& d) {
         d.set_focus_mode(FocusMode::locked);
         d.set_focus_point({0.1, 0.1});
       },
       {}},
      {"exposure point in continuous exposure",
       [](Device& d) {
         d.set_exposure_point({0.2, 0.2});
       },
       {Adjustment::exposure}},
      {"custom exposure", [](Device& d) { d.set_custom_exposure(std::nullopt, 200.0f); }, {}},
      {"white balance auto from continuous",
       [](Device& d) { d.set_white_balance_mode(WhiteBalanceMode::auto_white_balance); },
       {Adjustment::white_balance}},
      {"white balance locked with gains",
       [](Device& d) {
         d.lock_white_balance({2, 2, 2});
       },
       {}},
      {"zoom", [](Device& d) { d.set_zoom_factor(2); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // A fresh registry is installed for each case, so every case starts from a device with no
    // adjustment in progress.
    sim::Registry::install(sim::standard_devices(Emission::manual));
    const auto device = back_camera();
    locked(*device, [&] { c.apply(*device); });
    ASSERT_TRUE(settle());
    for (const auto adjustment :
         {Adjustment::focus, Adjustment::exposure, Adjustment::white_balance}) {
      // An adjustment must be running only if the case lists it. For example, zoom, custom
      // exposure and locked gains start none.
      const bool expected =
          std::find(c.started.begin(), c.started.end(), adjustment) != c.started.end();
      EXPECT_EQ(device->adjusting(adjustment).get(), expected) << static_cast<int>(adjustment);
    }
  }
}

TEST_F(DeviceDynamics, ANewRequestRestartsTheRunAndLockingEndsIt) {
  const auto device = back_camera();
  ChangeLog<bool> adjusting(device->adjusting_focus, device);
  locked(*device, [&] { device->set_focus_point({0.5, 0.5}); });
  ASSERT_TRUE(settle());
  clock::sim::advance(0.2);
  locked(*device, [&] { device->set_focus_point({0.5, 0.0}); });  // restarts: settles 0.3 from now
  ASSERT_TRUE(settle());
  // 0.4 s have passed since the first request but only 0.2 s since the restart, so focus is still
  // adjusting and only the first true is logged.
  clock::sim::advance(0.2);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(device->adjusting_focus.get());
  EXPECT_EQ(adjusting.size(), 1u);
  // 0.4 s after the restart the run settles, logging false with the lens at 1.0.
  clock::sim::advance(0.2);
  ASSERT_TRUE(wait_until([&] { return adjusting.size() == 2; }));
  EXPECT_EQ(device->lens_position.get(), 1.0f);

  locked(*device, [&] { device->set_focus_point({0.5, 0.5}); });
  ASSERT_TRUE(settle());
  // Locking the focus during a run ends it at once. True and false are both logged before the
  // clock moves, and advancing 1 s afterwards changes nothing.
  locked(*device, [&] { device->lock_focus_at(0.25f); });
  ASSERT_TRUE(settle());
  EXPECT_EQ(adjusting.size(), 4u);
  clock::sim::advance(1.0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(adjusting.values(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(device->lens_position.get(), 0.25f);
  EXPECT_EQ(device->focus_mode(), FocusMode::locked);
}

TEST_F(DeviceDynamics, AutomaticWhiteBalanceSettlesOnANeutralScene) {
  const auto device = back_camera();
  locked(*device, [&] { device->set_white_balance_mode(WhiteBalanceMode::auto_white_balance); });
  ASSERT_TRUE(settle());
  clock::sim::advance(0.3);
  ASSERT_TRUE(wait_until([&] { return !device->adjusting_white_balance.get(); }));
  // The settled gains are converted back to a white point, which for this scene must be 5000 K
  // with zero tint.
  const auto white_point = device->temperature_and_tint(device->white_balance_gains.get());
  EXPECT_NEAR(white_point.temperature, 5000, 1e-3);
  EXPECT_NEAR(white_point.tint, 0, 1e-3);
}

TEST_F(DeviceDynamics, AClientMayLockTheDeviceInsideAnObservation) {
  const auto device = back_camera();
  // The observer locks the device from inside a notice once adjusting turns false. The test then
  // checks that the change takes effect and that the lock is released afterwards.
  auto observation = device->adjusting_focus.observe([&](const bool& adjusting) {
    if (adjusting || !device->lock_for_configuration()) return;
    device->set_subject_area_monitoring(true);
    device->unlock_for_configuration();
  });
  locked(*device, [&] { device->set_focus_mode(FocusMode::auto_focus); });
  ASSERT_TRUE(settle());
  clock::sim::advance(0.3);
  ASSERT_TRUE(wait_until([&] { return device->subject_area_monitoring(); }));
  EXPECT_FALSE(device->is_locked_for_configuration());
}

TEST_F(DeviceDynamics, AHeldSettleNoticeFinishesInAnObserverWhoseObservationEndedMeanwhile) {
  const auto device = back_camera();
  ChangeLog<bool> adjusting(device->adjusting_focus, device);
  locked(*device, [&] { device->set_focus_point({0.5, 0.2}); });
  ASSERT_TRUE(settle());
  ASSERT_EQ(adjusting.values(), std::vector<bool>{true});

  // The hold stops the settle notice for focus before it is delivered. end_observation returns
  // while that call is held, and release lets it finish and log false.
  sim::AdjustingNoticeHold hold(*device, Adjustment::focus);
  clock::sim::advance(0.3);
  ASSERT_TRUE(hold.wait_until_held(testing::patient_seconds(60)));
  adjusting.end_observation();  // returns without waiting for the held call
  EXPECT_EQ(adjusting.size(), 1u);
  hold.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(adjusting.values(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(adjusting.all_on_device_queue());

  // A later run logs nothing, so the ended observation stays ended even after the held call went
  // through.
  locked(*device, [&] { device->set_focus_point({0.5, 0.8}); });
  ASSERT_TRUE(settle());
  EXPECT_EQ(adjusting.size(), 2u);
}

TEST(DeviceWhiteBalanceModel, GainsAndWhitePointConvertBothWays) {
  const auto device = Device::make(DeviceSpec::camera("wb", Position::back, synthetic_camera()));
  struct Case {
    TemperatureTint white_point;
    WhiteBalanceGains gains;
  };
  // The first two cases sit at the temperature and tint limits. Every case must convert to the
  // listed gains and back to the same white point.
  const Case cases[] = {
      {{3000, -150}, {2, 1, 1}},
      {{8000, 150}, {1, 2, 2}},
      {{5500, 0}, {1.5f, 1.5f, 1.5f}},
      {{5000, 0}, {1.6f, 1.5f, 1.4f}},
  };
  for (const auto& c : cases) {
    const auto gains = device->gains_for(c.white_point);
    EXPECT_NEAR(gains.red, c.gains.red, 1e-6);
    EXPECT_NEAR(gains.green, c.gains.green, 1e-6);
    EXPECT_NEAR(gains.blue, c.gains.blue, 1e-6);
    const auto back = device->temperature_and_tint(gains);
    EXPECT_NEAR(back.temperature, c.white_point.temperature, 1e-3);
    EXPECT_NEAR(back.tint, c.white_point.tint, 1e-3);
  }
  // The limits come back exactly, so a clamp can be read back.
  EXPECT_EQ(device->temperature_and_tint(device->gains_for({3000, -150})),
            (TemperatureTint{3000, -150}));
}

TEST(DeviceControls, LockedSettersKeepTheirValuesInsideTheDeviceLimits) {
  const auto device =
      Device::make(DeviceSpec::camera("limits", Position::back, synthetic_camera()));
  ASSERT_TRUE(device->lock_for_configuration());
  // Out-of-range values are clamped: a lens position of 1.5 becomes 1.0, a bias of -20 becomes -8,
  // and gains become {1, 2, 4} from {0.5, 2, 9}.
  device->lock_focus_at(1.5f);
  EXPECT_EQ(device->lens_position.get(), 1.0f);
  device->set_target_bias(-20);
  EXPECT_EQ(device->target_bias.get(), -8.0f);
  device->lock_white_balance({0.5f, 2, 9});
  EXPECT_EQ(device->white_balance_gains.get(), (WhiteBalanceGains{1, 2, 4}));
  EXPECT_EQ(device->white_balance_mode(), WhiteBalanceMode::locked);
  // The duration is set while ISO is given as nullopt. The mode still becomes custom, and ISO
  // reads 100.
  device->set_custom_exposure(media::Time::make(1, 100), std::nullopt);
  EXPECT_EQ(device->exposure_mode(), ExposureMode::custom);
  EXPECT_EQ(device->exposure_duration.get(), media::Time::make(1, 100));
  EXPECT_EQ(device->iso.get(), 100.0f);
  device->unlock_for_configuration();
}

TEST(DeviceDeathTest, EveryControlSetterNeedsTheLock) {
  const auto device =
      Device::make(DeviceSpec::camera("unlocked", Position::back, synthetic_camera()));
  // Each setter called without the lock must abort with a message naming the property it sets.
  // EXPECT_DEATH matches the text as a regex.
  EXPECT_DEATH(device->lock_focus_at(0.5f), "focus_mode set without the configuration lock");
  EXPECT_DEATH(device->set_custom_exposure(std::nullopt, 100.0f), "exposure_mode set without");
  EXPECT_DEATH(device->set_target_bias(1), "target_bias set without");
  EXPECT_DEATH(device->lock_white_balance({1, 1, 1}), "white_balance_mode set without");
  EXPECT_DEATH(device->set_subject_area_monitoring(true), "subject_area_monitoring set without");
}

}  // namespace
}  // namespace plat::capture
