#pragma once
// Waiting in a test for a state that other threads bring about. Linked into the test programs
// (molk_test_main).

#include <functional>

namespace plat::testing {

// Checks `predicate` now and then again after each short pause (a millisecond, off the CPU)
// until it holds; false when `real_timeout_seconds`, scaled by `patient_seconds`
// (plat/testing/deadline.h), passed first (the pending work is written to standard error).
// Runs no main-queue work: for a state that main-queue work brings about, turn the main loop
// with `dispatch::MainLoop::run_until`. Callable from any thread.
bool wait_until(const std::function<bool()>& predicate, double real_timeout_seconds = 60);

}  // namespace plat::testing
