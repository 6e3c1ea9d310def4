#pragma once
// The one place where the process's end meets the queues' worker threads. The queue workers
// (serial queues, the global pools) pass every block through the gate. When the process exits
// (`exit` or a return from `main`), a handler that runs before the static destructors closes the
// gate: no further block starts, and the blocks already running are waited for, so no worker
// uses a library whose statics are being destroyed (OpenCV's thread-local storage aborts the
// process then). Blocks still queued are dropped with their queues, which are never destroyed.
//
// A running block that waits (a `sync` onto a serial queue, a semaphore) is not waited for: what
// it waits for may be a block that the closed gate holds back, or the exiting thread. It is
// parked where its wait ends instead, so it never runs on while the process ends. A block still
// running a few seconds after the gate closed (stuck in a call that no wait of the layer marks)
// ends the process at once with the status it was exiting with, standard output and error
// flushed first.
//
// The gate's handler is registered when the first block runs, so a function-local static made
// later would be destroyed before the gate closes. State that blocks use is therefore made once
// with `new` and never destroyed.
//
// Threads: `enter`, `leave` and the waits are called on worker threads (the waits on any
// thread: they count only on a thread running a block); the exit handler runs on the exiting
// thread (a block that calls `exit` itself is not waited for). Writes no console lines.

namespace plat::dispatch::detail {

// Before a block runs on a worker thread. Returns at once while the process runs; once the
// process is exiting it never returns (the worker stays parked until the process is gone).
void exit_gate_enter();
// After the block ran.
void exit_gate_leave();

// Around a wait of the calling thread for another thread's progress; a thread's waits follow
// one another, never nested. Call `end` once the wait is over and no lock is held: once the
// process is exiting it never returns on a thread running a block (other than the exiting
// thread).
void exit_gate_wait_begin();
void exit_gate_wait_end();

}  // namespace plat::dispatch::detail
