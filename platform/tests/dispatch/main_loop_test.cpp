/*
 * Tests the loop that runs blocks posted to Queue::main on the main thread. It covers single
 * turns, draining, predicate waits with a timeout, stopping from another thread, a wake-up
 * descriptor for an outside poll loop, timers under virtual time, and settling work that hops
 * between queues. The fixture records step names in steps_, and its TearDown drains leftover
 * main-queue work before resetting the clock.
 */
#include <plat/dispatch/main_loop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include <plat/clock/clock.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/sim.h>
#include <plat/testing/settle.h>

namespace plat::dispatch {
namespace {

class MainLoopTest : public ::testing::Test {
 protected:
  // Draining here runs any still-queued block that captured this before the fixture and steps_ go
  // away.
  void TearDown() override {
    MainLoop::drain();
    clock::sim::reset();
  }
  std::vector<std::string> steps_;
  // Queues a block that appends step only when the main loop runs it; step is captured by value.
  void post(std::string step) {
    Queue::main()->async([this, step] { steps_.push_back(step); });
  }
};

TEST_F(MainLoopTest, OneTurnRunsOnlyItemsQueuedBeforeIt) {
  // Block a posts c while it runs. A turn runs only what was queued when the turn began, so c
  // waits for the second turn.
  Queue::main()->async([this] {
    steps_.push_back("a");
    post("c");
  });
  post("b");
  MainLoop::run_one_turn();
  EXPECT_EQ(steps_, (std::vector<std::string>{"a", "b"}));
  MainLoop::run_one_turn();
  EXPECT_EQ(steps_, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(MainLoopTest, DrainTurnsUntilTheQueueIsEmpty) {
  Queue::main()->async([this] {
    steps_.push_back("a");
    Queue::main()->async([this] {
      steps_.push_back("b");
      post("c");
    });
  });
  // Drain keeps turning while nested posts add work, so the chain a → b → c finishes in one call.
  MainLoop::drain();
  EXPECT_EQ(steps_, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(MainLoopTest, MainItemsRunOnTheMainThreadWithTheMainQueueCurrent) {
  EXPECT_TRUE(is_main_thread());
  bool on_main = false;
  QueueRef current;
  // Going through a global queue first makes the main-queue post come from a worker thread.
  Queue::global(QoS::default_qos)->async([&] {
    EXPECT_FALSE(is_main_thread());
    Queue::main()->async([&] {
      on_main = is_main_thread();
      current = current_queue();
    });
  });
  // Turns the loop until the predicate holds; the result is true because the main block sets
  // current.
  ASSERT_TRUE(MainLoop::run_until([&] { return current != nullptr; }));
  EXPECT_TRUE(on_main);
  EXPECT_EQ(current, Queue::main());
}

TEST_F(MainLoopTest, RunUntilReportsATimeout) {
  // A predicate that never holds makes run_until return false once the 0.01 timeout passes.
  EXPECT_FALSE(MainLoop::run_until([] { return false; }, 0.01));
}

TEST_F(MainLoopTest, RunReturnsAfterStopFromAnotherThread) {
  std::atomic<bool> item_ran{false};
  Queue::global(QoS::default_qos)->async([&] {
    Queue::main()->async([&] { item_ran = true; });
    MainLoop::stop();
  });
  MainLoop::run();
  // stop may make run return before the posted block has run, so the test waits for the worker and
  // drains before checking item_ran.
  EXPECT_TRUE(sim::wait_idle());
  MainLoop::drain();
  EXPECT_TRUE(item_ran);
}

TEST_F(MainLoopTest, WakeupDescriptorSignalsWorkForAHostLoop) {
  MainLoop::pump(0);  // consumes wake-ups left by earlier work
  Queue::global(QoS::default_qos)->async([this] { post("from a worker"); });
  pollfd descriptor{MainLoop::wakeup_fd(), POLLIN, 0};
  // Waits up to 10000 ms for the descriptor to become readable after the worker's post.
  ASSERT_EQ(poll(&descriptor, 1, 10000), 1);
  // The pump runs the posted block; nullopt means no timer is pending.
  EXPECT_EQ(MainLoop::pump(1.0), std::nullopt);
  EXPECT_EQ(steps_, (std::vector<std::string>{"from a worker"}));
}

TEST_F(MainLoopTest, PumpReturnsTheDelayUntilTheNextTimer) {
  clock::sim::use_virtual_time();
  // Under virtual time the timer never fires by itself. pump reports it as 2.5 away, and it runs
  // only after advance has moved the full 2.5 (2.0 + 0.5).
  Queue::main()->async_after(2.5, [this] { steps_.push_back("late"); });
  EXPECT_EQ(MainLoop::pump(1.0), std::optional<double>(2.5));
  MainLoop::advance(2.0);
  EXPECT_TRUE(steps_.empty());
  MainLoop::advance(0.5);
  EXPECT_EQ(steps_, (std::vector<std::string>{"late"}));
}

TEST_F(MainLoopTest, SettleWaitsForWorkBouncingBetweenQueues) {
  auto serial = Queue::serial("test.bounce");
  std::atomic<int> hops{0};
  // Each hop counts itself and posts the next hop to the other side, main thread to serial queue
  // and back. Counting 9 down to 0 gives ten calls, which settle must wait through.
  std::function<void(int)> hop = [&](int left) {
    hops.fetch_add(1);
    if (left == 0) return;
    if (is_main_thread()) {
      serial->async([&, left] { hop(left - 1); });
    } else {
      Queue::main()->async([&, left] { hop(left - 1); });
    }
  };
  serial->async([&] { hop(9); });
  EXPECT_TRUE(testing::settle());
  EXPECT_EQ(hops.load(), 10);
}

}  // namespace
}  // namespace plat::dispatch
