#pragma once
// Marks the calling thread as blocked while alive. A thread that runs queued work for a pool
// tells the pool through its listener, so a global-queue worker that blocks lets its pool start
// another worker at once and blocks that wait for each other never starve the pool. The layer's
// own waits (semaphores, synchronous dispatch, clock::sleep_for) use it; wrap other long
// blocking calls that may run on queue threads in one. Cheap and harmless on any other thread.

namespace plat::base {

// Told when the thread it is installed on starts and stops blocking.
class BlockingListener {
 public:
  virtual void thread_blocked() = 0;
  virtual void thread_unblocked() = 0;

 protected:
  ~BlockingListener() = default;
};

// Installs `listener` for the calling thread (null removes it). The listener must outlive the
// thread's blocking scopes.
void set_blocking_listener(BlockingListener* listener);

class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

 private:
  BlockingListener* listener_;
};

}  // namespace plat::base
