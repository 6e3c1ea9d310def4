#pragma once
// Pending injected failures of the media area (see plat/media/sim.h).

#include <atomic>

namespace plat::media::sim_state {

inline std::atomic<int> timing_read_failures{0};
inline std::atomic<int> timing_copy_failures{0};

// Consumes one pending failure; true when there was one.
inline bool take(std::atomic<int>& pending) {
  int n = pending.load();
  while (n > 0) {
    if (pending.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

}  // namespace plat::media::sim_state
