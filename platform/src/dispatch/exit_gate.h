#pragma once
// The one place where the process's end meets the queues' worker threads. The queue workers
// (serial queues, the global pools) pass every block through the gate. When the process exits
// (`exit` or a return from `main`), a handler that runs before the static destructors closes the
// gate: no further block starts, and the blocks already running are waited for (a minute at
// most), so no worker uses a library whose statics are being destroyed (OpenCV's thread-local
// storage aborts the process then). Blocks still queued are dropped with their queues, which
// are never destroyed. A block still running after the minute (stuck waiting for the main thread,
// which is exiting) ends the process at once with the status it was exiting with.
//
// The gate's handler is registered when the first block runs, so a function-local static made
// later would be destroyed before the gate closes. State that blocks use is therefore made once
// with `new` and never destroyed.
//
// Threads: `enter` and `leave` are called on worker threads; the exit handler runs on the
// exiting thread (a block that calls `exit` itself is not waited for). Writes no console lines.

namespace plat::dispatch::detail {

// Before a block runs on a worker thread. Returns at once while the process runs; once the
// process is exiting it never returns (the worker stays parked until the process is gone).
void exit_gate_enter();
// After the block ran.
void exit_gate_leave();

}  // namespace plat::dispatch::detail
