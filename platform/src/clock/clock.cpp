/*
 * Supplies media time (seconds of a steady clock) and wall dates, and under sim control switches
 * the whole process to a virtual clock. A single State, never destroyed, keeps the mode flag and
 * virtual media time as atomics so readers need no lock, and a mutex guards the wall-date bases,
 * the recorded sleeps and the advance listeners. In virtual mode `sleep_for` and `sim::advance`
 * move virtual time forward instead of blocking, and `detail::advance_to` jumps to a given point.
 * After each move every listener runs with the lock released, which is how waiting dispatch
 * threads learn of the move. A virtual wall date is a base date plus the media time elapsed since
 * that base was set.
 */
#include <plat/clock/clock.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <plat/base/blocking.h>
#include <plat/clock/date.h>
#include <plat/clock/sim.h>

#include "clock/virtual_clock.h"

namespace plat::clock {
namespace {

// Virtual media time starts at this value and goes back to it on `sim::reset`.
constexpr double kVirtualMediaStart = 1000.0;

double real_media_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double real_wall_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct State {
  std::atomic<bool> is_virtual{false};
  std::atomic<double> virtual_media{kVirtualMediaStart};
  std::mutex mutex;  // guards the members below and serialises moves of virtual time
  double real_wall_offset = 0;
  double virtual_wall_base = 0;
  double virtual_wall_base_media = kVirtualMediaStart;
  // Durations passed to `sleep_for` in virtual mode, in call order; a non-positive request is
  // recorded as 0.
  std::vector<double> sleeps;
  // Listeners are only ever appended and are never removed, not even by `reset`.
  std::vector<std::function<void()>> listeners;
};

// Never destroyed: queue threads may read the clock while the process exits.
State& state() {
  static State* s = new State;
  return *s;
}

// The list is copied under the lock and the copies run unlocked, so a listener may take the clock
// mutex itself (by reading `date_now` or adding a listener) without deadlocking on the
// non-recursive mutex.
void notify_listeners() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(state().mutex);
    listeners = state().listeners;
  }
  for (auto& listener : listeners) listener();
}

// Moves virtual time by `seconds` (>= 0); `record_sleep` adds it to the sleep list.
void move_virtual(double seconds, bool record_sleep) {
  {
    std::lock_guard lock(state().mutex);
    if (record_sleep) state().sleeps.push_back(seconds);
    // The load and the store are not one atomic add, but every writer of `virtual_media` holds the
    // mutex, so two concurrent moves cannot lose each other's seconds.
    state().virtual_media.store(state().virtual_media.load() + seconds);
  }
  // Listeners run even for a zero move.
  notify_listeners();
}

}  // namespace

double media_now() {
  if (state().is_virtual.load()) return state().virtual_media.load();
  return real_media_now();
}

void sleep_for(double seconds) {
  if (state().is_virtual.load()) {
    // In virtual mode a zero or negative sleep still records 0 and wakes the listeners.
    move_virtual(seconds > 0 ? seconds : 0, true);
    return;
  }
  if (seconds <= 0) return;
  base::BlockingScope blocking;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

base::Date date_now() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.is_virtual.load()) {
    // Example: the base is set to wall time W while media time is 1000; after a 30 s advance media
    // time is 1030, so the date is W + 30.
    return base::Date(s.virtual_wall_base + (s.virtual_media.load() - s.virtual_wall_base_media));
  }
  return base::Date(real_wall_now() + s.real_wall_offset);
}

namespace detail {

void add_advance_listener(std::function<void()> listener) {
  std::lock_guard lock(state().mutex);
  state().listeners.push_back(std::move(listener));
}

void advance_to(double media_time) {
  {
    std::lock_guard lock(state().mutex);
    if (media_time <= state().virtual_media.load()) return;
    state().virtual_media.store(media_time);
  }
  notify_listeners();
}

}  // namespace detail

namespace sim {

void use_virtual_time() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.is_virtual.load()) return;
  // The virtual wall clock continues from the current, offset real date, so `date_now` does not
  // jump when the mode switches.
  s.virtual_wall_base = real_wall_now() + s.real_wall_offset;
  s.virtual_wall_base_media = s.virtual_media.load();
  s.is_virtual.store(true);
}

bool is_virtual_time() { return state().is_virtual.load(); }

void advance(double seconds) { move_virtual(seconds > 0 ? seconds : 0, false); }

void set_wall(base::Date date) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.is_virtual.load()) {
    s.virtual_wall_base = date.seconds_since_1970();
    s.virtual_wall_base_media = s.virtual_media.load();
  } else {
    // The offset is chosen so that `real_wall_now() + offset` equals `date` now and then runs on
    // with real time.
    s.real_wall_offset = date.seconds_since_1970() - real_wall_now();
  }
}

std::vector<double> sleeps() {
  std::lock_guard lock(state().mutex);
  return state().sleeps;
}

// Registered listeners and `virtual_wall_base` are kept, and no listener runs.
void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.is_virtual.store(false);
  s.virtual_media.store(kVirtualMediaStart);
  s.real_wall_offset = 0;
  s.virtual_wall_base_media = kVirtualMediaStart;
  s.sleeps.clear();
}

}  // namespace sim
}  // namespace plat::clock
