/*
 * Counting semaphore built on a mutex, a condition variable and a counter. `signal` adds one and
 * wakes one waiter; a wait takes one, and blocks when the count is zero. A blocked wait is
 * bracketed by exit-gate calls and a `BlockingScope`.
 */
#include <plat/dispatch/semaphore.h>

#include <chrono>

#include <plat/base/blocking.h>

#include "dispatch/exit_gate.h"

namespace plat::dispatch {

void Semaphore::signal() {
  // Notified under the lock: a waiter that wakes may destroy the semaphore at once.
  std::lock_guard lock(mutex_);
  ++value_;
  cv_.notify_one();
}

void Semaphore::wait() { wait_until_signalled(std::nullopt); }

bool Semaphore::wait_for(double seconds) { return wait_until_signalled(seconds); }

bool Semaphore::wait_until_signalled(std::optional<double> seconds) {
  std::unique_lock lock(mutex_);
  // Fast path: an available count is taken at once, with no exit-gate call and no blocking scope.
  if (value_ > 0) {
    --value_;
    return true;
  }
  detail::exit_gate_wait_begin();
  bool signalled = true;
  {
    base::BlockingScope blocking;
    const auto ready = [&] { return value_ > 0; };
    if (seconds) {
      signalled = cv_.wait_for(lock, std::chrono::duration<double>(*seconds), ready);
    } else {
      cv_.wait(lock, ready);
    }
  }
  // On timeout the count is left untouched and false is returned.
  if (signalled) --value_;
  lock.unlock();
  detail::exit_gate_wait_end();
  return signalled;
}

}  // namespace plat::dispatch
