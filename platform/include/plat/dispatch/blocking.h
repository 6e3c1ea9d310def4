#pragma once
// Marks the calling thread as blocked while alive. A global-queue worker that blocks lets its
// pool start another worker at once, so blocks that wait for each other never starve the pool
// (a watchdog also grows a pool that makes no progress, for waits not marked). The layer's own
// waits (Semaphore, Queue::sync, clock::sleep_for) use it; wrap other long blocking calls that
// may run on queue threads in one. Cheap and harmless on any other thread.

namespace plat::dispatch {

class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

 private:
  class WorkerPool* pool_;
};

}  // namespace plat::dispatch
