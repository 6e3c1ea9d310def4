#pragma once
// Counting semaphore. Thread-safe.

#include <condition_variable>
#include <mutex>

namespace plat::dispatch {

class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  void signal();
  // Waits without a time limit.
  void wait();
  // False when `seconds` passed first.
  bool wait_for(double seconds);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
};

}  // namespace plat::dispatch
