/*
 * Waits for the simulated dispatch queues to run out of work, within a real-time limit, and prints
 * what is still pending when they do not.
 */
#include <plat/testing/settle.h>

#include <chrono>
#include <cstdio>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/sim.h>
#include <plat/testing/deadline.h>

namespace plat::testing {

bool settle(double real_timeout_seconds) {
  real_timeout_seconds = patient_seconds(real_timeout_seconds);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(real_timeout_seconds));
  for (;;) {
    const double remaining = std::chrono::duration<double>(deadline - Clock::now()).count();
    // Each round waits for idle with the time left. If all_idle still sees work, the main loop is
    // drained and the wait repeats; running out of time ends the loop.
    if (remaining <= 0 || !dispatch::sim::wait_idle(remaining)) break;
    if (dispatch::sim::all_idle()) return true;
    dispatch::MainLoop::drain();
  }
  std::fprintf(stderr, "settle: still busy after %g s; pending work:\n%s", real_timeout_seconds,
               dispatch::sim::pending_summary().c_str());
  return false;
}

}  // namespace plat::testing
