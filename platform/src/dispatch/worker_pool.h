#pragma once
// A pool of threads running the blocks of the global queues of one quality of service (and of
// the concurrent queues on it). It keeps max(4, hardware threads) workers runnable: a worker
// that blocks (BlockingScope) is replaced at once, and a watchdog adds a worker when queued
// blocks wait while the pool makes no progress. Idle workers retire after a few seconds.
// Internal; thread-safe; pools live for the process.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <plat/base/blocking.h>
#include <plat/dispatch/queue.h>

namespace plat::dispatch {

class WorkerPool final : public base::BlockingListener {
 public:
  static WorkerPool& for_qos(QoS qos);

  // Runs `work` on a pool thread with `queue` as the current queue (kept alive until then).
  void enqueue(std::function<void()> work, QueueRef queue);

  // Blocking-scope hooks, called on this pool's worker threads.
  void thread_blocked() override;
  void thread_unblocked() override;

  // Watchdog step: adds a worker when blocks wait and none finished since the last step.
  // True while the pool has waiting blocks.
  bool grow_if_stalled();

 private:
  WorkerPool() = default;
  struct Task {
    std::function<void()> work;
    QueueRef queue;
  };
  bool starved_locked() const { return tasks_.size() > static_cast<size_t>(idle_); }
  void spawn_locked();
  void run_worker();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  int threads_ = 0;
  int idle_ = 0;
  int blocked_ = 0;
  uint64_t finished_ = 0;
  uint64_t finished_at_last_check_ = 0;
};

}  // namespace plat::dispatch
