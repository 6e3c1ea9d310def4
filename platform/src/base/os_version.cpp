/*
 * Holds one process-wide OS version behind a mutex, starting at 13.0.0; sim::set_os_version
 * replaces it, sim::reset restores the default, and os_at_least compares against the current
 * value.
 */
#include <plat/base/os_version.h>

#include <mutex>

namespace plat::base {

namespace {

constexpr OsVersion default_version{13, 0, 0};

struct State {
  std::mutex mutex;
  OsVersion version = default_version;
};

State& state() {
  static State& s = *new State;
  return s;
}

}  // namespace

OsVersion os_version() {
  std::lock_guard lock(state().mutex);
  return state().version;
}

bool os_at_least(OsVersion v) { return os_version() >= v; }

namespace sim {

void set_os_version(OsVersion v) {
  std::lock_guard lock(state().mutex);
  state().version = v;
}

void reset() { set_os_version(default_version); }

}  // namespace sim
}  // namespace plat::base
