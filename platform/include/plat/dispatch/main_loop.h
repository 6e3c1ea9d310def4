#pragma once
// The main thread and its main queue. The thread that first calls `MainLoop::adopt()` is the
// main thread; only it runs main-queue work and timers, inside one of the calls below, with the
// main queue as its current queue. Every call except `adopt`, `stop` and `is_main_thread`
// aborts when made off the main thread. Work queued on main from any thread wakes the loop.

#include <functional>
#include <optional>

namespace plat::dispatch {

// True only on the thread that adopted the main loop.
bool is_main_thread();

class MainLoop {
 public:
  // Makes the calling thread the main thread. Idempotent on that thread; aborts on another.
  static void adopt();

  // Runs items and due timers until `stop()`; sleeps on the wake-up descriptor and the next
  // timer's deadline meanwhile.
  static void run();
  // Thread-safe: makes the running `run()` return, or the next one if none is running.
  static void stop();
  // For hosts with their own loop: readable when work is ready.
  static int wakeup_fd();
  // Runs ready items and due timers for at most `max_seconds` (at least one turn); the delay
  // until the next timer, if any. Work left over keeps the descriptor readable.
  static std::optional<double> pump(double max_seconds);

  // Runs the items queued before the call, then the due timers; items queued meanwhile wait.
  static void run_one_turn();
  // Turns until the queue is empty (does not move time).
  static void drain();
  // Turns until `predicate` holds (checked before and after each turn) or
  // `real_timeout_seconds` passed; on timeout writes the pending work to standard error and
  // returns false. Does not move virtual time. The default deadline is long enough for a busy
  // two-core machine under a sanitizer: a deadline is there to end a hung test, not to time it.
  static bool run_until(const std::function<bool()>& predicate, double real_timeout_seconds = 120);
  // Virtual time: moves the clock to each due timer deadline in order, firing and draining
  // between, up to `seconds` from now. In real-time mode, pumps for that long.
  static void advance(double seconds);
};

}  // namespace plat::dispatch
