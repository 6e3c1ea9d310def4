/*
 * Runs a serial queue's blocks one at a time, FIFO, on a detached worker that is started on demand
 * and retires after two idle seconds. `async` appends work items. `sync` appends a numbered
 * barrier; when the worker pops it, the worker leaves the queue marked executing and grants the
 * turn to the caller, who runs its block on its own thread and then clears the flag. The shared
 * `State` outlives the queue object while a worker holds it.
 */
#include "dispatch/serial_queue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include <plat/base/blocking.h>

#include "dispatch/activity.h"
#include "dispatch/current_queue_stack.h"
#include "dispatch/exit_gate.h"
#include "dispatch/misuse.h"
#include "dispatch/wait_graph.h"

namespace plat::dispatch {
namespace {

constexpr auto kWorkerIdleRetire = std::chrono::seconds(2);

}  // namespace

struct SerialQueue::State {
  struct Item {
    std::function<void()> work;
    QueueRef queue;         // keeps the queue alive until the item has run (null for barriers)
    uint64_t barrier = 0;   // non-zero: the turn of a `sync` caller
  };

  std::mutex mutex;
  std::condition_variable worker_cv;  // the worker waits for items and for the queue to be free
  std::condition_variable sync_cv;    // `sync` callers wait for their barrier's turn
  std::deque<Item> items;
  bool executing = false;  // a block (the worker's or a `sync` caller's) is running
  bool worker_running = false;
  bool closed = false;
  uint64_t next_barrier = 0;
  uint64_t granted_barrier = 0;

  // An existing worker is only woken. A new detached thread holds a shared_ptr to the State, so
  // the State stays alive after the SerialQueue is destroyed.
  void start_worker_locked(const std::shared_ptr<State>& self) {
    if (worker_running) {
      worker_cv.notify_one();
      return;
    }
    worker_running = true;
    std::thread([self] { self->run_worker(); }).detach();
  }

  void run_worker() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The worker wakes when the queue is closed, or when an item is ready and no block runs. A
      // timeout with nothing queued and nothing running retires it; otherwise it waits again, for
      // example while a `sync` caller's block runs.
      const bool ready = worker_cv.wait_for(lock, kWorkerIdleRetire, [&] {
        return closed || (!items.empty() && !executing);
      });
      if (!ready) {
        if (items.empty() && !executing) break;
        continue;
      }
      if (items.empty() || executing) break;  // closed and nothing left to run
      Item item = std::move(items.front());
      items.pop_front();
      executing = true;
      // A barrier leaves `executing` set, so the worker waits while the `sync` caller runs; the
      // caller clears the flag.
      if (item.barrier != 0) {
        granted_barrier = item.barrier;
        sync_cv.notify_all();
        continue;
      }
      lock.unlock();
      const std::string label = item.queue->label();
      detail::exit_gate_enter();
      {
        detail::CurrentQueueScope scope(*item.queue);
        detail::ExecutingScope executing_scope(*item.queue);
        item.work();
      }
      detail::exit_gate_leave();
      // The item's QueueRef may be the last reference to the queue, and the queue's destructor
      // takes this mutex. So the item is dropped before the lock is retaken.
      item = Item{};
      detail::activity_end(label);
      lock.lock();
      executing = false;
    }
    worker_running = false;
  }
};

SerialQueue::SerialQueue(std::string label, Attributes attributes)
    : Queue(std::move(label), std::move(attributes), true), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->worker_cv.notify_all();
}

void SerialQueue::async(std::function<void()> work) {
  detail::activity_begin(label());
  std::lock_guard lock(state_->mutex);
  state_->items.push_back(State::Item{std::move(work), shared_from_this(), 0});
  state_->start_worker_locked(state_);
}

void SerialQueue::sync(const std::function<void()>& work) {
  if (detail::is_executing(*this)) {
    detail::report_misuse("sync onto serial queue '" + label() +
                          "' from a block already executing on it would deadlock");
    detail::CurrentQueueScope scope(*this);
    work();
    return;
  }
  detail::activity_begin(label());
  State& s = *state_;
  bool waited = false;
  {
    std::unique_lock lock(s.mutex);
    // When nothing runs and nothing is queued, the caller takes the queue directly, with no
    // barrier and no worker.
    if (!s.executing && s.items.empty()) {
      s.executing = true;
    } else {
      const uint64_t barrier = ++s.next_barrier;
      s.items.push_back(State::Item{{}, nullptr, barrier});
      s.start_worker_locked(state_);
      detail::start_waiting(*this);
      detail::exit_gate_wait_begin();
      waited = true;
      {
        base::BlockingScope blocking;
        s.sync_cv.wait(lock, [&] { return s.granted_barrier == barrier; });
      }
      detail::stop_waiting();
      s.granted_barrier = 0;
    }
  }
  if (waited) detail::exit_gate_wait_end();
  {
    detail::CurrentQueueScope scope(*this);
    detail::ExecutingScope executing_scope(*this);
    work();
  }
  {
    std::lock_guard lock(s.mutex);
    s.executing = false;
    // Items queued during the block are handed to the worker here. Without this, a waiting worker
    // would notice them only when its idle wait times out.
    if (!s.items.empty()) s.start_worker_locked(state_);
  }
  detail::activity_end(label());
}

}  // namespace plat::dispatch
