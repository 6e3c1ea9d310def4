#pragma once
// Counting semaphore. Thread-safe. Waits are marked as blocking (see base/blocking.h), so a global
// queue whose blocks wait on a semaphore keeps running its other blocks; a block waiting here
// when the process exits is not waited for, and does not run on after its wait.

#include <condition_variable>
#include <mutex>
#include <optional>

namespace plat::dispatch {

class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void signal();
  // Waits without a time limit.
  void wait();
  // False when `seconds` of real time passed first.
  bool wait_for(double seconds);

 private:
  bool wait_until_signalled(std::optional<double> seconds);

  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
};

}  // namespace plat::dispatch
