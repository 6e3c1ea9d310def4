#include "dispatch/exit_gate.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <stdlib.h>
#include <unistd.h>

namespace plat::dispatch::detail {
namespace {

constexpr auto running_blocks_deadline = std::chrono::seconds(5);

// Never destroyed: workers and the exit handler use it while statics go away.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  // Of the running blocks, those waiting for another thread.
  int waiting = 0;
  bool closed = false;
  std::thread::id exiting_thread;
};

// Whether this thread is running a block (which may itself call `exit`).
thread_local bool running_a_block = false;

void close_at_exit(int status, void* gate_pointer);

Gate& gate() {
  static Gate* const instance = [] {
    auto* g = new Gate;
    // Registered at run time, after every library the process was linked with has built its
    // statics, so the handler runs before their destructors.
    ::on_exit(&close_at_exit, g);
    return g;
  }();
  return *instance;
}

[[noreturn]] void park(std::unique_lock<std::mutex>& lock, Gate& g) {
  for (;;) g.changed.wait(lock);
}

void close_at_exit(int status, void* gate_pointer) {
  Gate& g = *static_cast<Gate*>(gate_pointer);
  std::unique_lock lock(g.mutex);
  g.closed = true;
  g.exiting_thread = std::this_thread::get_id();
  const int own = running_a_block ? 1 : 0;
  const bool drained = g.changed.wait_for(lock, running_blocks_deadline,
                                          [&] { return g.running - g.waiting == own; });
  if (drained) return;
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace

void exit_gate_enter() {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  if (g.closed) park(lock, g);
  ++g.running;
  running_a_block = true;
}

void exit_gate_leave() {
  Gate& g = gate();
  {
    std::lock_guard lock(g.mutex);
    --g.running;
  }
  running_a_block = false;
  g.changed.notify_all();
}

void exit_gate_wait_begin() {
  if (!running_a_block) return;
  Gate& g = gate();
  {
    std::lock_guard lock(g.mutex);
    ++g.waiting;
  }
  g.changed.notify_all();
}

void exit_gate_wait_end() {
  if (!running_a_block) return;
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  if (g.closed && g.exiting_thread != std::this_thread::get_id()) park(lock, g);
  --g.waiting;
}

}  // namespace plat::dispatch::detail
