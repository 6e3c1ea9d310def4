#pragma once
// Settling for scenario tests: lets every queue run until nothing is left to do.
// Linked into the test programs (molk_test_main).

namespace plat::testing {

// On the main thread: repeats {dispatch::sim::wait_idle; MainLoop::drain} until the other
// queues and the main queue were idle in the same round. Does not move time. False when
// `real_timeout_seconds`, scaled by `patient_seconds` (plat/testing/deadline.h), passed first
// (the pending work is written to standard error).
bool settle(double real_timeout_seconds = 120);

}  // namespace plat::testing
