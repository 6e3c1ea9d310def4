/*
 * Drives BlurGate on simulated time through the main loop. A blurred frame is refused and starts a
 * countdown that lowers total_blur_time from 5 by one per tick, and each further blurred frame
 * restarts it. When the countdown ends, the threshold drops from 10 to the minimum then in force
 * and the count returns to 5, while a sharp frame stops the countdown and leaves the threshold as
 * it is. A new maximum applies at once, a new minimum only at the next countdown's end.
 */
#include "controller/blur_gate.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/gfx/opencv_bridge.h>

namespace molk_zuzo {
namespace {

using plat::dispatch::MainLoop;

// Fine random detail everywhere: sharp for any of the thresholds used here.
plat::gfx::Image sharp_image() {
  cv::Mat noise(240, 320, CV_8UC3);
  cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 256);
  return plat::gfx::from_mat(noise);
}

// No detail at all: blurred for every threshold.
plat::gfx::Image flat_image() { return plat::gfx::from_mat(cv::Mat(240, 320, CV_8UC3, cv::Scalar(90, 90, 90))); }

class BlurGateTest : public ::testing::Test {
 protected:
  BlurGateTest() { plat::clock::sim::use_virtual_time(); }
  // The gate is released before the simulated clock is reset.
  ~BlurGateTest() override {
    gate.reset();
    plat::clock::sim::reset();
  }
  std::shared_ptr<BlurGate> gate = BlurGate::make();
};

TEST_F(BlurGateTest, FiveTicksAfterABlurredFrameRelaxTheThreshold) {
  EXPECT_FALSE(gate->admit(flat_image()));
  EXPECT_TRUE(gate->is_counting());
  // Four ticks take the count from 5 down to 1, and the fifth ends the countdown.
  MainLoop::advance(4.0);
  EXPECT_EQ(gate->total_blur_time(), 1);
  EXPECT_EQ(gate->threshold(), 10.0);
  MainLoop::advance(1.0);
  EXPECT_FALSE(gate->is_counting());
  EXPECT_EQ(gate->total_blur_time(), 5);
  EXPECT_EQ(gate->threshold(), 4.0);
}

TEST_F(BlurGateTest, BlurredFramesWithinASecondKeepRestartingTheCountdown) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(gate->admit(flat_image()));
    // Each blurred frame comes within one tick and restarts the countdown, so the count never
    // leaves 5.
    MainLoop::advance(0.9);
  }
  EXPECT_TRUE(gate->is_counting());
  EXPECT_EQ(gate->total_blur_time(), 5);
  EXPECT_EQ(gate->threshold(), 10.0);
}

TEST_F(BlurGateTest, ASharpFrameStopsTheCountdownAndLeavesTheThreshold) {
  EXPECT_FALSE(gate->admit(flat_image()));
  MainLoop::advance(2.0);
  EXPECT_TRUE(gate->admit(sharp_image()));
  EXPECT_FALSE(gate->is_counting());
  EXPECT_EQ(gate->total_blur_time(), 5);
  MainLoop::advance(10.0);
  EXPECT_EQ(gate->threshold(), 10.0);
}

TEST_F(BlurGateTest, TheRelaxedValueInForceIsTheOneAtTheEndOfTheCountdown) {
  EXPECT_FALSE(gate->admit(flat_image()));
  MainLoop::advance(5.0);
  ASSERT_EQ(gate->threshold(), 4.0);
  gate->set_threshould_min(2.0);
  EXPECT_EQ(gate->threshold(), 4.0);
  EXPECT_FALSE(gate->admit(flat_image()));
  MainLoop::advance(5.0);
  EXPECT_EQ(gate->threshold(), 2.0);
  gate->set_threshold_max(12.0);
  EXPECT_EQ(gate->threshold(), 12.0);
}

// The main loop's next timer deadline shows whether the countdown's timer is still scheduled.
TEST_F(BlurGateTest, ReleasingTheGateStopsItsCountdown) {
  // pump(0) returns the next timer deadline; the value before admit is the baseline without the
  // gate's timer.
  const auto without_countdown = MainLoop::pump(0);
  EXPECT_FALSE(gate->admit(flat_image()));
  const auto counting = MainLoop::pump(0);
  ASSERT_TRUE(counting.has_value());
  EXPECT_DOUBLE_EQ(*counting, BlurGate::tick_interval_seconds);
  gate.reset();
  EXPECT_EQ(MainLoop::pump(0), without_countdown);
}

}  // namespace
}  // namespace molk_zuzo
