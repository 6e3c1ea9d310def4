#pragma once
// The wait-for graph between serial queues (internal): which thread executes each serial
// queue's current block, and which serial queue each thread waits for in `sync`. A wait that
// would close a cycle (this thread waits for a queue whose executing thread waits, directly or
// along a chain, for a queue this thread executes) is reported as misuse before it blocks.

#include <thread>

namespace plat::dispatch {
class Queue;
}

namespace plat::dispatch::detail {

// The calling thread executes a block of `queue` for the lifetime of the scope.
class ExecutingScope {
 public:
  explicit ExecutingScope(const Queue& queue);
  ~ExecutingScope();
  ExecutingScope(const ExecutingScope&) = delete;
  ExecutingScope& operator=(const ExecutingScope&) = delete;

 private:
  const Queue& queue_;
  std::thread::id previous_;
};

// Records that the calling thread waits for `queue` (after checking for a cycle) until
// `stop_waiting`.
void start_waiting(const Queue& queue);
void stop_waiting();

}  // namespace plat::dispatch::detail
