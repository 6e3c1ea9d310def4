#pragma once
// A serial queue: one block at a time, FIFO, on one worker thread started on demand and
// retired after a few idle seconds. `sync` queues a barrier and runs its block on the caller's
// thread when the barrier's turn comes, while the worker waits (internal).

#include <memory>

#include <plat/dispatch/queue.h>

namespace plat::dispatch {

class SerialQueue final : public Queue {
 public:
  SerialQueue(std::string label, Attributes attributes);
  ~SerialQueue() override;

  void async(std::function<void()> work) override;
  void sync(const std::function<void()>& work) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace plat::dispatch
