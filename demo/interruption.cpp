/*
 * Turns SIGINT and SIGTERM into an orderly end of the run. The signals are blocked and waited for
 * on a detached thread, which records the first one and posts the registered handler to the main
 * queue; a second signal ends the process at once. The handler and the sandbox root live in a
 * struct that is guarded by a mutex and never destroyed, and an exit handler shares it to remove
 * partial recording files once more.
 */
#include "interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include <plat/dispatch/queue.h>

namespace molk_demo {
namespace {

namespace stdfs = std::filesystem;

// 0 means no signal was caught; only the first signal is ever stored.
std::atomic<int> caught_signal = 0;

// Never destroyed: the signal thread and the exit handler use them while statics go away.
struct Handlers {
  std::mutex mutex;
  std::function<void()> on_interrupt;
  std::string sandbox_root;
};

Handlers& handlers() {
  static Handlers& h = *new Handlers;
  return h;
}

sigset_t interrupting_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

void post_on_interrupt() {
  std::lock_guard lock(handlers().mutex);
  if (auto on_interrupt = handlers().on_interrupt) {
    plat::dispatch::Queue::main()->async(std::move(on_interrupt));
  }
}

// Uses write and _exit rather than stdio and exit, so no buffers are flushed and no exit handlers
// run; the status is 128 plus the signal, so SIGINT (2) gives 130.
void end_at_once(int signal) {
  const std::string line = "molk_demo: interrupted again by " + signal_name(signal) +
                           ": stopped at once, partial files may be left\n";
  std::ignore = ::write(2, line.data(), line.size());
  ::_exit(128 + signal);
}

void take_signals() {
  const sigset_t signals = interrupting_signals();
  for (;;) {
    int signal = 0;
    if (::sigwait(&signals, &signal) != 0) continue;
    int none = 0;
    // The exchange succeeds only while the value is 0, so a second SIGINT or SIGTERM finds the
    // first one stored and ends the process.
    if (!caught_signal.compare_exchange_strong(none, signal)) end_at_once(signal);
    post_on_interrupt();
  }
}

void remove_recording_files(const std::string& sandbox_root) {
  std::error_code error;
  for (stdfs::directory_iterator it(sandbox_root + "/Documents", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Both plain and dot-hidden names with the prefix are removed.
    if (std::string_view(name).starts_with("video_raw") ||
        std::string_view(name).starts_with(".video_raw")) {
      std::error_code ignored;
      stdfs::remove(it->path(), ignored);
    }
  }
}

// After the library's queues have stopped at exit: what an export finished meanwhile goes too.
void remove_again_at_exit() {
  if (caught_signal == 0) return;
  std::lock_guard lock(handlers().mutex);
  if (!handlers().sandbox_root.empty()) remove_recording_files(handlers().sandbox_root);
}

}  // namespace

void catch_interruptions() {
  // The mask must be set before other threads start so that they inherit it, which leaves sigwait
  // as the only receiver of these signals.
  const sigset_t signals = interrupting_signals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Registered before the library runs anything on its queues, so it runs after they stopped.
  std::atexit(&remove_again_at_exit);
  std::thread(&take_signals).detach();
}

void on_interruption(std::function<void()> on_interrupt) {
  {
    std::lock_guard lock(handlers().mutex);
    handlers().on_interrupt = std::move(on_interrupt);
  }
  // A signal caught before this registration still reaches the new handler, posted now.
  if (caught_signal != 0) post_on_interrupt();
}

int interruption() { return caught_signal; }

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
  }
  return "signal " + std::to_string(signal);
}

void remove_partial_recording(const std::string& sandbox_root) {
  {
    std::lock_guard lock(handlers().mutex);
    handlers().sandbox_root = sandbox_root;
  }
  remove_recording_files(sandbox_root);
}

}  // namespace molk_demo
