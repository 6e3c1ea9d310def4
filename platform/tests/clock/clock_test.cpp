/*
 * Checks the clock in real mode against the system wall clock, and in virtual mode, where media
 * time and the wall date move only through sim::advance, sleep_for or sim::set_wall. The fixture
 * calls sim::reset after every test.
 */
#include <plat/clock/clock.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <plat/clock/date.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/sim.h>

namespace plat::clock {
namespace {

using base::Date;

class ClockTest : public ::testing::Test {
 protected:
  // Runs after each test, including tests that switched to virtual time or moved the wall clock.
  void TearDown() override { sim::reset(); }
};

TEST_F(ClockTest, RealMediaTimeNeverGoesBack) {
  double last = media_now();
  // A thousand back-to-back reads; each must be at least the previous one, so equal readings pass.
  for (int i = 0; i < 1000; ++i) {
    const double now = media_now();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST_F(ClockTest, RealDateIsTheSystemWallClock) {
  // System time as floating seconds since 1970, the same scale seconds_since_1970 uses.
  const double system = std::chrono::duration<double>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  // The 5-second tolerance absorbs the gap between the two reads.
  EXPECT_NEAR(date_now().seconds_since_1970(), system, 5.0);
  EXPECT_LT(Date::distant_past(), date_now());
}

TEST_F(ClockTest, VirtualTimeMovesOnlyWhenAdvancedOrSlept) {
  sim::use_virtual_time();
  const double start = media_now();
  const Date wall_start = date_now();
  // No advance has happened yet, so a second read gives the identical value: virtual time does not
  // tick on its own.
  EXPECT_EQ(media_now(), start);
  sim::advance(1.5);
  EXPECT_EQ(media_now() - start, 1.5);
  // Each virtual sleep moves media time by its length and is recorded in order: 1.5 + 0.004 +
  // 0.003 = 1.507.
  sleep_for(0.004);
  sleep_for(0.003);
  EXPECT_NEAR(media_now() - start, 1.507, 1e-9);
  EXPECT_EQ(sim::sleeps(), (std::vector<double>{0.004, 0.003}));
  // The wall date moves by the same 1.507 as media time.
  EXPECT_NEAR(date_now() - wall_start, 1.507, 1e-6);
}

TEST_F(ClockTest, SleepsOnQueuesAddUp) {
  sim::use_virtual_time();
  const double start = media_now();
  auto queue = dispatch::Queue::serial("test.sleeps");
  // Ten blocks each sleep 0.25 on one queue; under virtual time the total is exactly 10 × 0.25 =
  // 2.5.
  for (int i = 0; i < 10; ++i) queue->async([] { sleep_for(0.25); });
  ASSERT_TRUE(dispatch::sim::wait_idle());
  EXPECT_EQ(media_now() - start, 2.5);
  EXPECT_EQ(sim::sleeps().size(), 10u);
}

TEST_F(ClockTest, WallClockCanJumpBackWhileMediaTimeDoesNot) {
  // The first pass runs in real time and the second in virtual time; sim::reset ends each pass.
  for (bool virtual_time : {false, true}) {
    if (virtual_time) sim::use_virtual_time();
    const double media_before = media_now();
    // Moves the wall clock 60 s back: date_now must follow within 1 s while media_now must not
    // decrease.
    const Date jumped = date_now() + -60.0;
    sim::set_wall(jumped);
    EXPECT_NEAR(date_now() - jumped, 0.0, 1.0) << virtual_time;
    EXPECT_GE(media_now(), media_before) << virtual_time;
    sim::reset();
  }
}

TEST_F(ClockTest, VirtualSetWallKeepsMovingWithMediaTime) {
  sim::use_virtual_time();
  // A wall of 1000 s plus 2 s of media time gives 1002 s, written as 00:16:42 because 1002 = 16 ×
  // 60 + 42.
  sim::set_wall(Date(1000.0));
  sim::advance(2.0);
  EXPECT_EQ(date_now(), Date(1002.0));
  EXPECT_EQ(iso8601(date_now()), "1970-01-01T00:16:42.000Z");
}

}  // namespace
}  // namespace plat::clock
