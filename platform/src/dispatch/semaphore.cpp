#include <plat/dispatch/semaphore.h>

#include <chrono>

#include <plat/base/blocking.h>

namespace plat::dispatch {

void Semaphore::signal() {
  // Notified under the lock: a waiter that wakes may destroy the semaphore at once.
  std::lock_guard lock(mutex_);
  ++value_;
  cv_.notify_one();
}

void Semaphore::wait() {
  std::unique_lock lock(mutex_);
  if (value_ <= 0) {
    base::BlockingScope blocking;
    cv_.wait(lock, [&] { return value_ > 0; });
  }
  --value_;
}

bool Semaphore::wait_for(double seconds) {
  std::unique_lock lock(mutex_);
  if (value_ <= 0) {
    base::BlockingScope blocking;
    if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return value_ > 0; })) {
      return false;
    }
  }
  --value_;
  return true;
}

}  // namespace plat::dispatch
