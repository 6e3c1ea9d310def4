#pragma once
// A concurrent queue (global or client): blocks run on the worker pool of its quality of
// service, several at a time; `sync` runs the block at once on the caller's thread (internal).

#include <plat/dispatch/queue.h>

namespace plat::dispatch {

class ConcurrentQueue final : public Queue {
 public:
  ConcurrentQueue(std::string label, Attributes attributes);

  void async(std::function<void()> work) override;
  void sync(const std::function<void()>& work) override;
};

}  // namespace plat::dispatch
