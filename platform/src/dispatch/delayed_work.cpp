/*
 * Holds delayed items for queues other than main until their media deadline and then hands each to
 * its queue's `async`. A single DelayedWork, never destroyed, keeps the items in a multimap keyed
 * by deadline, and one detached thread, started by the first `add`, takes them out. That thread
 * sleeps on a condition variable. It is woken by each `add`, by every move of virtual time through
 * a clock listener, and in real time also by a timeout at the earliest deadline.
 */
#include "dispatch/delayed_work.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <plat/clock/clock.h>
#include <plat/clock/sim.h>

#include "clock/virtual_clock.h"

namespace plat::dispatch::detail {
namespace {

struct Delayed {
  QueueRef queue;
  std::function<void()> work;
};

class DelayedWork {
 public:
  static DelayedWork& instance() {
    static DelayedWork* d = new DelayedWork;
    return *d;
  }

  void add(double deadline, Delayed item) {
    {
      std::lock_guard lock(mutex_);
      // A multimap places an equal deadline after the existing ones, so items due together are
      // queued in the order they were added.
      items_.emplace(deadline, std::move(item));
      if (!running_) {
        running_ = true;
        // The listener and the thread are set up once, together; both capture `this`, which stays
        // valid because the instance is never destroyed.
        clock::detail::add_advance_listener([this] { wake(); });
        std::thread([this] { run(); }).detach();
      }
    }
    cv_.notify_one();
  }

 private:
  void wake() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_one();
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (items_.empty()) {
        cv_.wait(lock);
        continue;
      }
      const double now = clock::media_now();
      auto first = items_.begin();
      if (first->first <= now) {
        Delayed item = std::move(first->second);
        items_.erase(first);
        // The lock is dropped before `async` so that queue code, or work that calls `add` again,
        // never runs under `mutex_`.
        lock.unlock();
        item.queue->async(std::move(item.work));
        // The queue reference left in `item` is released here, before the lock is taken again.
        item = Delayed{};
        lock.lock();
      } else if (clock::sim::is_virtual_time()) {
        // In virtual time no timeout applies: only a move of the clock or a new item can make
        // something due.
        cv_.wait(lock);
      } else {
        // An early or spurious wake only rechecks the clock and waits again.
        cv_.wait_for(lock, std::chrono::duration<double>(first->first - now));
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::multimap<double, Delayed> items_;
  bool running_ = false;
};

}  // namespace

void async_at(double media_deadline, QueueRef queue, std::function<void()> work) {
  DelayedWork::instance().add(media_deadline, Delayed{std::move(queue), std::move(work)});
}

}  // namespace plat::dispatch::detail
