#include "capture/delivery_gate.h"

#include <mutex>

namespace plat::capture::detail {

namespace {
// The gate whose delivery the current thread is running, if any.
thread_local const DeliveryGate* delivering = nullptr;
}  // namespace

uint64_t DeliveryGate::advance() {
  // Inside a delivery of this gate the thread holds the gate shared: waiting for the exclusive
  // hold would wait for itself.
  if (delivering == this) return ++generation_;
  std::unique_lock lock(mutex_);
  return ++generation_;
}

void DeliveryGate::pass(uint64_t generation, const std::function<void()>& deliver) {
  std::shared_lock lock(mutex_);
  if (generation_.load() != generation) return;
  const DeliveryGate* outer = delivering;
  delivering = this;
  deliver();
  delivering = outer;
}

}  // namespace plat::capture::detail
