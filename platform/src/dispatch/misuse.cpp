/*
 * Decides what happens on dispatch misuse: by default `report_misuse` prints the message to
 * standard error and aborts, and once `sim::set_abort_on_misuse(false)` has been called it logs
 * the message and returns.
 */
#include "dispatch/misuse.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <plat/dispatch/sim.h>
#include <plat/log/log.h>

namespace plat::dispatch {
namespace {

// Starts true, so misuse aborts unless a test turns it off.
std::atomic<bool> abort_flag{true};

}  // namespace

namespace detail {

void report_misuse(const std::string& message) {
  if (abort_flag.load()) {
    std::fprintf(stderr, "dispatch misuse: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
  }
  log::system("dispatch misuse: %s", message.c_str());
}

}  // namespace detail

namespace sim {

void set_abort_on_misuse(bool abort) { abort_flag.store(abort); }

bool abort_on_misuse() { return abort_flag.load(); }

}  // namespace sim
}  // namespace plat::dispatch
