/*
 * Runs a concurrent queue's work either on the worker pool for its quality of service (`async`) or
 * at once on the caller's thread (`sync`), counting each block in the activity tally that
 * `sim::wait_idle` watches.
 */
#include "dispatch/concurrent_queue.h"

#include "dispatch/activity.h"
#include "dispatch/current_queue_stack.h"
#include "dispatch/worker_pool.h"

namespace plat::dispatch {

ConcurrentQueue::ConcurrentQueue(std::string label, Attributes attributes)
    : Queue(std::move(label), std::move(attributes), false) {}

void ConcurrentQueue::async(std::function<void()> work) {
  detail::activity_begin(label());
  WorkerPool::for_qos(attributes().qos).enqueue(std::move(work), shared_from_this());
}

void ConcurrentQueue::sync(const std::function<void()>& work) {
  detail::activity_begin(label());
  {
    // While `work` runs, the calling thread's stack shows this queue as current, for
    // `current_queue` and `is_executing`.
    detail::CurrentQueueScope scope(*this);
    work();
  }
  detail::activity_end(label());
}

}  // namespace plat::dispatch
