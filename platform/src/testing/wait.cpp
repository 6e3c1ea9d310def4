/*
 * Polls a condition until it holds or a real-time limit passes, and prints the pending simulated
 * work on timeout.
 */
#include <plat/testing/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <plat/dispatch/sim.h>
#include <plat/testing/deadline.h>

namespace plat::testing {

bool wait_until(const std::function<bool()>& predicate, double real_timeout_seconds) {
  real_timeout_seconds = patient_seconds(real_timeout_seconds);
  using Clock = std::chrono::steady_clock;
  constexpr auto pause = std::chrono::milliseconds(1);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(real_timeout_seconds));
  // The predicate is tested before the deadline, so one already true succeeds even with no time
  // left; otherwise it is retried every millisecond.
  while (!predicate()) {
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "wait_until: no success after %g s; pending work:\n%s",
                   real_timeout_seconds, dispatch::sim::pending_summary().c_str());
      return false;
    }
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace plat::testing
