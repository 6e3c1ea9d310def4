/*
 * Keeps a mutex-guarded count of how many upcoming options creations should fail. Tests set the
 * count through sim::fail_options_creation and clear it through sim::reset. The area's sources use
 * up one failure per take_options_creation_failure call that returns true.
 */
#include <plat/tflite/sim.h>

#include <mutex>

#include "tflite/sim_state.h"

namespace plat::tflite {
namespace {

struct State {
  std::mutex mutex;
  int options_creation_failures = 0;
};

State& state() {
  // The state is allocated once and never deleted, so it stays valid for calls made while the
  // program is exiting.
  static State& s = *new State;
  return s;
}

}  // namespace

namespace sim {

void fail_options_creation(int n) {
  std::lock_guard lock(state().mutex);
  state().options_creation_failures = n;
}

void reset() {
  std::lock_guard lock(state().mutex);
  state().options_creation_failures = 0;
}

}  // namespace sim

namespace sim_state {

bool take_options_creation_failure() {
  std::lock_guard lock(state().mutex);
  // A count of zero or less leaves nothing to take; a negative count set by a test stays as it is.
  if (state().options_creation_failures <= 0) return false;
  --state().options_creation_failures;
  return true;
}

}  // namespace sim_state
}  // namespace plat::tflite
