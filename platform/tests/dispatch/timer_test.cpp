/*
 * Tests Timer and delayed work on a virtual clock, where time moves only through
 * MainLoop::advance, clock::sim::advance or clock::sleep_for. Checks when ticks fire, that they
 * run on the main thread, and that invalidation takes effect from another thread or from inside a
 * tick. Also checks that timers and async_after items share one deadline order.
 */
#include <plat/dispatch/timer.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <plat/clock/clock.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>

namespace plat::dispatch {
namespace {

class VirtualTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::sim::use_virtual_time();
    // Taken after switching to virtual time, so elapsed() counts only virtual seconds moved during
    // the test.
    start_ = clock::media_now();
  }
  void TearDown() override {
    // Drains the main loop before the clock is reset, so no queued block runs against real time.
    MainLoop::drain();
    clock::sim::reset();
  }
  double elapsed() const { return clock::media_now() - start_; }
  double start_ = 0;
};

TEST_F(VirtualTimeTest, RepeatingTimerTicksEveryInterval) {
  std::vector<double> ticks;
  auto timer = Timer::schedule(1.0, true, [&](Timer&) {
    EXPECT_TRUE(is_main_thread());
    ticks.push_back(elapsed());
  });
  MainLoop::advance(0.999);
  EXPECT_TRUE(ticks.empty());
  // 0.999 plus 2.501 reaches 3.5, passing deadlines 1, 2 and 3 but not 4.
  MainLoop::advance(2.501);
  EXPECT_EQ(ticks, (std::vector<double>{1.0, 2.0, 3.0}));
  timer->invalidate();
}

TEST_F(VirtualTimeTest, InvalidateFromAnotherThreadStopsTheNextTick) {
  int ticks = 0;
  auto timer = Timer::schedule(1.0, true, [&](Timer&) { ++ticks; });
  MainLoop::advance(1.0);
  EXPECT_EQ(ticks, 1);
  std::thread([&] { timer->invalidate(); }).join();
  EXPECT_FALSE(timer->is_valid());
  MainLoop::advance(3.0);
  EXPECT_EQ(ticks, 1);
}

TEST_F(VirtualTimeTest, TimerInvalidatedInsideItsTickStops) {
  int ticks = 0;
  Timer::schedule(0.5, true, [&](Timer& timer) {
    // Without this, 5.0 seconds at 0.5 would give ten ticks; stopping in the second tick leaves
    // two.
    if (++ticks == 2) timer.invalidate();
  });
  MainLoop::advance(5.0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(VirtualTimeTest, OneShotTimerTicksOnceAndTurnsInvalid) {
  int ticks = 0;
  auto timer = Timer::schedule(0.25, false, [&](Timer&) { ++ticks; });
  MainLoop::advance(1.0);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(timer->is_valid());
}

TEST_F(VirtualTimeTest, TimersAndDelayedItemsFireInDeadlineOrder) {
  std::vector<std::string> order;
  Queue::main()->async_after(1.5, [&] { order.push_back("after 1.5"); });
  auto timer = Timer::schedule(1.0, true, [&](Timer&) { order.push_back("tick"); });
  Queue::main()->async_after(0.5, [&] { order.push_back("after 0.5"); });
  MainLoop::advance(2.0);
  // Deadlines 0.5, 1.0, 1.5 and 2.0 decide the order, not the order of scheduling.
  EXPECT_EQ(order, (std::vector<std::string>{"after 0.5", "tick", "after 1.5", "tick"}));
  timer->invalidate();
}

TEST_F(VirtualTimeTest, TimerScheduledOffTheMainThreadTicksOnMain) {
  std::shared_ptr<Timer> timer;
  std::thread([&] {
    timer = Timer::schedule(1.0, false, [](Timer&) { EXPECT_TRUE(is_main_thread()); });
  }).join();
  MainLoop::advance(1.0);
  EXPECT_FALSE(timer->is_valid());
}

TEST_F(VirtualTimeTest, DelayedWorkOnASerialQueueWaitsForTheClock) {
  auto queue = Queue::serial("test.delayed");
  Semaphore ran;
  double ran_at = 0;
  queue->async_after(2.0, [&] {
    ran_at = elapsed();
    ran.signal();
  });
  clock::sim::advance(1.0);
  // At 1.0 of the 2.0 delay the item must not have run yet.
  EXPECT_FALSE(ran.wait_for(0.02));
  clock::sim::advance(1.0);
  ran.wait();
  EXPECT_EQ(ran_at, 2.0);
}

TEST_F(VirtualTimeTest, SleepOnAQueueMovesTheClockForMainTimers) {
  int ticks = 0;
  auto timer = Timer::schedule(1.0, true, [&](Timer&) { ++ticks; });
  Queue::serial("test.sleeper")->async([] { clock::sleep_for(2.0); });
  ASSERT_TRUE(MainLoop::run_until([&] { return ticks == 1; }));
  // The sleep is the only thing moving the clock, so the first tick is seen with exactly 2.0
  // elapsed.
  EXPECT_EQ(elapsed(), 2.0);
  timer->invalidate();
}

}  // namespace
}  // namespace plat::dispatch
