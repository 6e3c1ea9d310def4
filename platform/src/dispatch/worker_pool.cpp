/*
 * Runs global-queue work on one thread pool per QoS. enqueue wakes an idle worker; failing that,
 * it spawns one while fewer than the runnable target are unblocked, and otherwise pokes a
 * watchdog. Workers entering a blocking scope report it through the listener hooks, which may
 * spawn a replacement. The watchdog polls every 20 ms while any pool has waiting tasks and grows a
 * pool that finished nothing since the last poll, up to 256 threads. Workers retire after five
 * idle seconds.
 */
#include "dispatch/worker_pool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <plat/base/blocking.h>

#include "dispatch/activity.h"
#include "dispatch/current_queue_stack.h"
#include "dispatch/exit_gate.h"

namespace plat::dispatch {
namespace {

constexpr int kHardLimit = 256;
constexpr auto kPoolWorkerIdleRetire = std::chrono::seconds(5);
constexpr auto kWatchdogPeriod = std::chrono::milliseconds(20);

int runnable_target() {
  // At least four, also when hardware_concurrency reports 0.
  return std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
}

// Wakes every kWatchdogPeriod while some pool has waiting blocks.
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog* w = new Watchdog;
    return *w;
  }
  void poke() {
    {
      std::lock_guard lock(mutex_);
      poked_ = true;
      if (!running_) {
        running_ = true;
        std::thread([this] { run(); }).detach();
      }
    }
    cv_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return poked_; });
      poked_ = false;
      bool any_waiting = true;
      while (any_waiting) {
        // A poke can end the wait early. Each pass calls grow_if_stalled on every pool; the loop
        // ends once no pool has waiting tasks, and the thread then sleeps until the next poke.
        cv_.wait_for(lock, kWatchdogPeriod);
        lock.unlock();
        any_waiting = false;
        for (QoS qos : {QoS::background, QoS::utility, QoS::default_qos, QoS::user_initiated,
                        QoS::user_interactive}) {
          // The call comes before `||`, so every pool is checked even after one reported waiting
          // tasks.
          any_waiting = WorkerPool::for_qos(qos).grow_if_stalled() || any_waiting;
        }
        lock.lock();
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool poked_ = false;
  bool running_ = false;
};

}  // namespace

WorkerPool& WorkerPool::for_qos(QoS qos) {
  // Leaked so the pools live for the process. Index 2 serves both default_qos and unspecified.
  static std::array<WorkerPool*, 5>* pools = [] {
    auto* p = new std::array<WorkerPool*, 5>;
    for (auto& pool : *p) pool = new WorkerPool;
    return p;
  }();
  switch (qos) {
    case QoS::background: return *(*pools)[0];
    case QoS::utility: return *(*pools)[1];
    case QoS::user_initiated: return *(*pools)[3];
    case QoS::user_interactive: return *(*pools)[4];
    case QoS::default_qos:
    case QoS::unspecified: break;
  }
  return *(*pools)[2];
}


void WorkerPool::enqueue(std::function<void()> work, QueueRef queue) {
  bool poke = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(Task{std::move(work), std::move(queue)});
    // Not starved: there are at least as many idle workers as tasks, so one wakeup is enough.
    if (!starved_locked()) {
      ready_.notify_one();
    } else if (threads_ - blocked_ < runnable_target()) {
      spawn_locked();
    } else {
      poke = true;
    }
  }
  if (poke) Watchdog::instance().poke();
}

void WorkerPool::thread_blocked() {
  bool poke = false;
  {
    std::lock_guard lock(mutex_);
    ++blocked_;
    if (starved_locked()) {
      if (threads_ - blocked_ < runnable_target()) {
        spawn_locked();
      } else {
        poke = true;
      }
    }
  }
  if (poke) Watchdog::instance().poke();
}

void WorkerPool::thread_unblocked() {
  std::lock_guard lock(mutex_);
  --blocked_;
}

bool WorkerPool::grow_if_stalled() {
  std::lock_guard lock(mutex_);
  // Stalled compares the finished count with the previous watchdog pass. The snapshot is updated
  // even when the pool is not starved.
  const bool stalled = finished_ == finished_at_last_check_;
  finished_at_last_check_ = finished_;
  if (!starved_locked()) return false;
  if (stalled && threads_ < kHardLimit) spawn_locked();
  return true;
}

void WorkerPool::spawn_locked() {
  ++threads_;
  // The detached thread captures `this`, which stays valid because pools are never destroyed.
  std::thread([this] { run_worker(); }).detach();
}

void WorkerPool::run_worker() {
  base::set_blocking_listener(this);
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool has_task =
        ready_.wait_for(lock, kPoolWorkerIdleRetire, [&] { return !tasks_.empty(); });
    --idle_;
    if (!has_task) {
      --threads_;
      return;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    const std::string label = task.queue->label();
    detail::exit_gate_enter();
    {
      detail::CurrentQueueScope scope(*task.queue);
      task.work();
    }
    detail::exit_gate_leave();
    task = Task{};
    detail::activity_end(label);
    lock.lock();
    ++finished_;
  }
}

}  // namespace plat::dispatch
