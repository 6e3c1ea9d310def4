#pragma once
// Test controls of the dispatch layer. Thread-safe.

#include <string>

namespace plat::dispatch::sim {

// Waits until every non-main queue is idle: nothing queued, nothing running (work waiting in
// `async_after` for its time does not count). False when `real_timeout_seconds` passed first.
// REQUIRES: not called from inside a block of a non-main queue.
bool wait_idle(double real_timeout_seconds = 120);

// True when, at one instant, every non-main queue is idle and the main queue holds no item.
bool all_idle();

// On (the default): misuse (`sync` onto a serial queue the thread is executing, `sync` onto the
// main queue) prints a message naming the queue and aborts. Off: the message goes to the system
// log and the call goes ahead: the block runs inline, or, for the main queue from another
// thread, is queued on main and waited for.
void set_abort_on_misuse(bool abort);
bool abort_on_misuse();

// One line per non-main queue with work queued or running, and the main queue's backlog.
std::string pending_summary();
// The pieces of work queued or running on the non-main queues labelled `label`.
long pending_work(const std::string& label);

}  // namespace plat::dispatch::sim
