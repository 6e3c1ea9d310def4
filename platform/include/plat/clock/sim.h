#pragma once
// Test controls of the clock. Thread-safe.
//
// Virtual time: media time, wall time, main-loop timers and delayed queue work all follow one
// virtual clock that moves only through `advance`, `MainLoop::advance` or `clock::sleep_for`.
// Virtual media time starts at 1000 s; virtual wall time starts at the real wall clock at the
// switch and moves with media time, unless `set_wall` moved it.

#include <vector>

#include <plat/base/date.h>

namespace plat::clock::sim {

// Switches the process to virtual time (idempotent).
void use_virtual_time();
bool is_virtual_time();
// Moves virtual time forward by `seconds` (REQUIRES: virtual time, seconds >= 0).
void advance(double seconds);
// Sets the wall clock to `date` from now on; it keeps moving with media time. Works in real and
// virtual mode (e.g. jump back by a minute).
void set_wall(base::Date date);
// Durations passed to `clock::sleep_for` in virtual mode, in call order.
std::vector<double> sleeps();
// Back to real time; forgets sleeps and wall adjustments.
void reset();

}  // namespace plat::clock::sim
