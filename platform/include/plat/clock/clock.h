#pragma once
// Media (host) time and sleeping. `media_now` is a monotonic clock in seconds, the one capture
// time stamps use and the one for measuring intervals. In virtual-time mode (clock/sim.h) it
// moves only when a test advances it or a thread sleeps. Callable from any thread.

namespace plat::clock {

// Monotonic seconds since an arbitrary origin.
double media_now();

// Blocks the calling thread for `seconds` (a global queue running it may start another worker
// meanwhile). In virtual-time mode the clock moves forward by `seconds`, the sleep is recorded
// and the call returns at once. Non-positive durations return at once.
void sleep_for(double seconds);

}  // namespace plat::clock
