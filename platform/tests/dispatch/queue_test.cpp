/*
 * Tests the dispatch queue kinds. Serial queues run blocks one at a time in order and run sync
 * blocks on the caller's thread after earlier work. Global queues keep progressing when their
 * blocks wait, concurrent queues overlap blocks, and queue-specific keys are seen along a queue's
 * target chain. Completion is checked with semaphores or sim::wait_idle, which reports whether
 * queued and running work finished in time.
 */
#include <plat/dispatch/queue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/semaphore.h>
#include <plat/dispatch/sim.h>

namespace plat::dispatch {
namespace {

TEST(SerialQueue, RunsBlocksInOrderOneAtATime) {
  auto queue = Queue::serial("test.fifo");
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  // Two hundred blocks record their index. running counts the blocks inside at once, so a nonzero
  // value on entry marks an overlap.
  for (int i = 0; i < 200; ++i) {
    queue->async([&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
    });
  }
  Semaphore done;
  // In serial order this block signals only after all 200 have run, so order is read only after
  // that point.
  queue->async([&] { done.signal(); });
  done.wait();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, AsyncFromInsideRunsAfterTheCurrentBlock) {
  auto queue = Queue::serial("test.reentrant");
  std::vector<std::string> steps;
  Semaphore done;
  queue->async([&] {
    // A post onto the same queue from inside lines up behind the current block, so "outer end" is
    // recorded first.
    queue->async([&] {
      steps.push_back("inner");
      done.signal();
    });
    steps.push_back("outer end");
  });
  done.wait();
  EXPECT_EQ(steps, (std::vector<std::string>{"outer end", "inner"}));
}

TEST(SerialQueue, SyncRunsOnTheCallingThreadAfterEverythingQueuedBefore) {
  auto queue = Queue::serial("test.sync-order");
  Semaphore gate;
  std::vector<int> order;
  // The gate holds block 1 until block 2 is queued. The sync must then wait for both, run block 3
  // on the caller's thread with the queue current, and leave no current queue afterward.
  queue->async([&] {
    gate.wait();
    order.push_back(1);
  });
  queue->async([&] { order.push_back(2); });
  gate.signal();
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  queue->sync([&] {
    order.push_back(3);
    ran_on = std::this_thread::get_id();
    EXPECT_EQ(current_queue(), queue);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ran_on, caller);
  EXPECT_EQ(current_queue(), nullptr);
}

TEST(SerialQueue, BlocksQueuedAfterASyncWaitForIt) {
  auto queue = Queue::serial("test.sync-barrier");
  Semaphore inside_sync;
  Semaphore release_sync;
  std::atomic<bool> later_ran{false};
  // The sync runs on its own thread and holds the queue while it waits on release_sync.
  std::thread caller([&] {
    queue->sync([&] {
      inside_sync.signal();
      release_sync.wait();
      EXPECT_FALSE(later_ran.load());
    });
  });
  inside_sync.wait();
  Semaphore later_done;
  queue->async([&] {
    later_ran = true;
    later_done.signal();
  });
  // For 50 ms the later block must not start because the sync still holds the queue; wait_for
  // returns false on timeout.
  EXPECT_FALSE(later_done.wait_for(0.05));
  release_sync.signal();
  later_done.wait();
  caller.join();
}

// Which queues see a key set on the marked queue.
TEST(CurrentQueueHas, FollowsTheInnermostQueueAndItsTargets) {
  SpecificKey key;
  // marked carries the key and targets a global queue; targeting targets marked, so its blocks
  // should see the key through that target.
  auto marked = Queue::serial("test.marked", {QoS::user_interactive, false,
                                              Queue::global(QoS::default_qos)});
  marked->set_specific(key);
  auto targeting = Queue::serial("test.targeting", {QoS::default_qos, false, marked});
  auto other = Queue::serial("test.other");

  struct Case {
    const char* name;
    std::function<bool()> probe;
    bool expected;
  };
  // Runs inner inside a sync onto q and returns what inner returned.
  auto probe_in = [](const QueueRef& q, std::function<bool()> inner) {
    bool seen = false;
    q->sync([&] { seen = inner(); });
    return seen;
  };
  auto has_key = [&] { return current_queue_has(key); };
  // Only the innermost queue and its targets count. A global or unrelated serial queue entered
  // from marked hides the key, and returning from that nested sync shows it again.
  const std::vector<Case> cases = {
      {"no queue", has_key, false},
      {"sync onto the marked queue from another thread", [&] { return probe_in(marked, has_key); },
       true},
      {"async on the marked queue",
       [&] {
         std::atomic<bool> seen{false};
         Semaphore done;
         marked->async([&] {
           seen = has_key();
           done.signal();
         });
         done.wait();
         return seen.load();
       },
       true},
      {"global sync entered from the marked queue",
       [&] {
         return probe_in(marked,
                         [&] { return probe_in(Queue::global(QoS::background), has_key); });
       },
       false},
      {"another serial queue entered from the marked queue",
       [&] { return probe_in(marked, [&] { return probe_in(other, has_key); }); }, false},
      {"queue targeting the marked queue", [&] { return probe_in(targeting, has_key); }, true},
      {"back on the marked queue after a nested sync",
       [&] {
         return probe_in(marked, [&] {
           probe_in(other, has_key);
           return has_key();
         });
       },
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.probe(), c.expected) << c.name;
}

TEST(GlobalQueue, DoesNotStarveWhenBlocksBlock) {
  // Eight blocks wait for a ninth queued behind them on the same global queue.
  constexpr int kWaiters = 8;
  auto queue = Queue::global(QoS::background);
  Semaphore release;
  Semaphore finished;
  // The ninth block, queued last, gives the eight releases. The eight waiting blocks finish only
  // if the queue runs it while they are all blocked.
  for (int i = 0; i < kWaiters; ++i) {
    queue->async([&] {
      release.wait();
      finished.signal();
    });
  }
  queue->async([&] {
    for (int i = 0; i < kWaiters; ++i) release.signal();
  });
  for (int i = 0; i < kWaiters; ++i) finished.wait();
  EXPECT_TRUE(sim::wait_idle());
}

TEST(GlobalQueue, GrowsWhenMoreBlocksWaitUnmarkedThanItHasWorkers) {
  // Plain condition-variable waits are not marked as blocking; the pool still grows past its
  // usual size when its queued blocks make no progress.
  const int waiters = std::max(4, static_cast<int>(std::thread::hardware_concurrency())) + 4;
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  auto queue = Queue::global(QoS::utility);
  // waiters is max(4, hardware_concurrency) + 4, so at least 8 even when hardware_concurrency
  // reports 0. These plain waits outnumber the usual workers until the last block sets released.
  for (int i = 0; i < waiters; ++i) {
    queue->async([&] {
      std::unique_lock lock(mutex);
      released_cv.wait(lock, [&] { return released; });
    });
  }
  queue->async([&] {
    std::lock_guard lock(mutex);
    released = true;
    released_cv.notify_all();
  });
  // True only if the pool grew enough to run the releasing block.
  EXPECT_TRUE(sim::wait_idle());
}

TEST(GlobalQueue, SyncRunsInlineWithTheQueueCurrent) {
  const auto caller = std::this_thread::get_id();
  auto queue = Queue::global(QoS::background);
  // A sync onto a global queue runs inline on the caller's thread, with that queue current only
  // during the block.
  queue->sync([&] {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(current_queue(), queue);
  });
  EXPECT_EQ(current_queue(), nullptr);
}

TEST(ConcurrentQueue, RunsBlocksAtTheSameTime) {
  auto queue = Queue::concurrent("test.concurrent");
  Semaphore first_inside;
  Semaphore second_done;
  // The first block stays inside until the second signals, so the work finishes only if both run
  // at once.
  queue->async([&] {
    first_inside.signal();
    second_done.wait();
  });
  first_inside.wait();
  queue->async([&] { second_done.signal(); });
  EXPECT_TRUE(sim::wait_idle());
}

TEST(Queue, WorkKeepsItsQueueAlive) {
  Semaphore gate;
  Semaphore done;
  std::string label;
  {
    // The only named reference goes out of scope with both blocks pending. The second block still
    // reads the label through current_queue.
    auto queue = Queue::serial("test.short-lived");
    queue->async([&] { gate.wait(); });
    queue->async([&] {
      label = current_queue()->label();
      done.signal();
    });
  }
  gate.signal();
  done.wait();
  EXPECT_EQ(label, "test.short-lived");
}

TEST(WaitIdle, WaitsForQueuedAndRunningWork) {
  auto queue = Queue::serial("test.idle");
  std::atomic<int> ran{0};
  // Fifty serial blocks plus one global block should give 51.
  for (int i = 0; i < 50; ++i) queue->async([&] { ran.fetch_add(1); });
  Queue::global(QoS::default_qos)->async([&] { ran.fetch_add(1); });
  EXPECT_TRUE(sim::wait_idle());
  EXPECT_EQ(ran.load(), 51);
}

TEST(WaitIdle, TimesOutWhileABlockIsHeld) {
  auto queue = Queue::serial("test.held");
  Semaphore gate;
  queue->async([&] { gate.wait(); });
  // While the block waits on gate, wait_idle gives up after 0.02, and the pending summary must
  // contain "test.held: 1".
  EXPECT_FALSE(sim::wait_idle(0.02));
  EXPECT_NE(sim::pending_summary().find("test.held: 1"), std::string::npos);
  gate.signal();
  EXPECT_TRUE(sim::wait_idle());
}

}  // namespace
}  // namespace plat::dispatch
