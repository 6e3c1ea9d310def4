#pragma once
// The gate between a session's capture and its outputs' delegates: a buffer is handed to a
// delegate only while its capture generation is the session's current one. Ending a run moves
// the generation on and waits for deliveries in progress, so no buffer of the run reaches a
// delegate afterwards. A delegate may end the run from inside its own delivery; the generation
// then moves at once. Thread-safe.

#include <atomic>
#include <cstdint>
#include <functional>
#include <shared_mutex>

namespace plat::capture::detail {

class DeliveryGate {
 public:
  uint64_t generation() const { return generation_.load(); }
  // Moves to the next generation once no delivery is in progress; returns it.
  uint64_t advance();
  // Runs `deliver` when `generation` is still current, holding off `advance` meanwhile.
  void pass(uint64_t generation, const std::function<void()>& deliver);

 private:
  std::shared_mutex mutex_;
  std::atomic<uint64_t> generation_{1};
};

}  // namespace plat::capture::detail
