/*
 * Tests a capture Device built from a synthetic back camera, each test making a fresh one through
 * back_camera. The tests cover the default formats and frame durations, the counted configuration
 * lock and the lock failures forced through sim, and death when a setter runs without the lock.
 * They also cover observers that fire only when a value really changes, and a torch that is active
 * only while it is both on and available.
 */
#include <plat/capture/device.h>

#include <gtest/gtest.h>

#include <plat/capture/sim.h>

namespace plat::capture {
namespace {

DevicePtr back_camera() {
  return Device::make(DeviceSpec::camera("back", Position::back, synthetic_camera()));
}

TEST(Device, DefaultFormatsAndFrameDurations) {
  const auto device = back_camera();
  // Three formats are expected, in rising order of size, each with exactly one frame rate range.
  ASSERT_EQ(device->formats().size(), 3u);
  const media::Dimensions sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
  for (size_t i = 0; i < 3; ++i) {
    const Format& f = device->formats()[i];
    EXPECT_EQ(f.dimensions, sizes[i]);
    ASSERT_EQ(f.frame_rate_ranges.size(), 1u);
    // Rates are read off the timescales: 1/30 and 1/1.
    EXPECT_EQ(f.frame_rate_ranges[0].min_frame_duration.timescale, 30);
    EXPECT_EQ(f.frame_rate_ranges[0].min_frame_duration.value, 1);
    EXPECT_EQ(f.frame_rate_ranges[0].max_frame_duration.timescale, 1);
  }
  // The device starts on the first and smallest format, with both active durations at 1/30 s, so
  // it runs at a fixed 30 frames per second until they are changed.
  EXPECT_EQ(device->active_format(), device->formats().front());
  EXPECT_EQ(device->active_min_frame_duration(), media::Time::make(1, 30));
  EXPECT_EQ(device->active_max_frame_duration(), media::Time::make(1, 30));
}

TEST(Device, TheConfigurationLockNeverBlocksAndFailsOnlyWhenTold) {
  const auto device = back_camera();
  ASSERT_TRUE(device->lock_for_configuration());
  // The lock is counted: two locks need two unlocks before the device reports itself unlocked.
  ASSERT_TRUE(device->lock_for_configuration());
  device->unlock_for_configuration();
  EXPECT_TRUE(device->is_locked_for_configuration());
  device->unlock_for_configuration();
  EXPECT_FALSE(device->is_locked_for_configuration());

  // fail_next_locks(2) makes exactly the next two attempts fail, and the third succeeds.
  // fail_lock(true) then makes every attempt fail, and a failed attempt leaves the device
  // unlocked.
  sim::fail_next_locks(*device, 2);
  EXPECT_FALSE(device->lock_for_configuration());
  EXPECT_FALSE(device->lock_for_configuration());
  EXPECT_TRUE(device->lock_for_configuration());
  device->unlock_for_configuration();
  sim::fail_lock(*device, true);
  EXPECT_FALSE(device->lock_for_configuration());
  EXPECT_FALSE(device->is_locked_for_configuration());
}

TEST(DeviceDeathTest, ASetterWithoutTheLockNamesTheProperty) {
  const auto device = back_camera();
  EXPECT_DEATH(device->set_focus_mode(FocusMode::locked), "focus_mode set without the configuration lock");
  // EXPECT_DEATH matches the message as a pattern, so this check needs only the property's name in
  // the message.
  EXPECT_DEATH(device->set_active_format(device->formats()[1]), "active_format");
}

TEST(Device, ObservedPropertiesNotifyOnlyOnARealChange) {
  const auto device = back_camera();
  std::vector<double> zooms;
  auto zoom_observation = device->zoom_factor.observe([&](const double& z) { zooms.push_back(z); });
  ASSERT_TRUE(device->lock_for_configuration());
  device->set_zoom_factor(2);
  device->set_zoom_factor(2);
  device->set_zoom_factor(100);  // clamped to the format's maximum
  device->set_zoom_factor(16);
  device->unlock_for_configuration();
  // The repeated 2 gives no notice. 100 is clamped to the maximum, which the expected list shows
  // is 16 here, so the later set to 16 is no change and adds nothing.
  EXPECT_EQ(zooms, (std::vector<double>{2, 16}));

  int adjusting_notices = 0;
  auto focus_observation = device->adjusting_focus.observe([&](const bool&) { ++adjusting_notices; });
  // The first false matches the current value and is silent. The first true notifies, and the
  // repeated true does not, giving a count of one.
  sim::set_adjusting(*device, sim::Adjustment::focus, false);
  sim::set_adjusting(*device, sim::Adjustment::focus, true);
  sim::set_adjusting(*device, sim::Adjustment::focus, true);
  EXPECT_EQ(adjusting_notices, 1);
}

TEST(Device, TheTorchIsActiveWhileOnAndAvailable) {
  auto spec = DeviceSpec::camera("torch", Position::back, synthetic_camera());
  // The torch capability must be set on the spec before Device::make builds the device.
  spec.capabilities.torch = true;
  const auto device = Device::make(spec);
  ASSERT_TRUE(device->lock_for_configuration());
  device->set_torch_mode(TorchMode::on);
  EXPECT_TRUE(device->torch_active.get());
  sim::set_torch_available(*device, false);
  EXPECT_FALSE(device->torch_active.get());
  sim::set_torch_available(*device, true);
  EXPECT_TRUE(device->torch_active.get());
  device->set_torch_mode(TorchMode::off);
  EXPECT_FALSE(device->torch_active.get());
  device->unlock_for_configuration();
}

}  // namespace
}  // namespace plat::capture
