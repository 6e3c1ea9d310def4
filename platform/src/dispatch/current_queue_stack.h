#pragma once
// The thread-local stack of queues whose blocks the current thread is executing (internal).

namespace plat::dispatch {
class Queue;
}

namespace plat::dispatch::detail {

// Pushes `queue` for the lifetime of the scope.
class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(Queue& queue);
  ~CurrentQueueScope();
  CurrentQueueScope(const CurrentQueueScope&) = delete;
  CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;
};

// The innermost queue, or null.
Queue* innermost_queue();
// True when `queue` is on the stack, or in the target chain of a queue on it.
bool is_executing(const Queue& queue);

}  // namespace plat::dispatch::detail
