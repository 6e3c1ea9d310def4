/*
 * Creates timers and registers them with the main loop, which is handed a shared pointer to each.
 * Invalidation only clears an atomic flag.
 */
#include <plat/dispatch/timer.h>

#include <algorithm>

#include <plat/clock/clock.h>

#include "dispatch/main_loop_state.h"

namespace plat::dispatch {
namespace {

constexpr double kShortestInterval = 0.0001;

}  // namespace

// Intervals under 0.0001 seconds, including zero and negative ones, are raised to 0.0001.
Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> tick)
    : interval_(std::max(interval, kShortestInterval)), repeats_(repeats), tick_(std::move(tick)) {}

std::shared_ptr<Timer> Timer::schedule(double interval_seconds, bool repeats,
                                       std::function<void(Timer&)> tick) {
  auto timer = std::make_shared<Timer>(interval_seconds, repeats, std::move(tick));
  // The first firing is due one interval after the media clock's current time.
  detail::main_loop_add_timer(clock::media_now() + timer->interval(), timer);
  return timer;
}

void Timer::invalidate() { valid_.store(false); }

bool Timer::is_valid() const { return valid_.load(); }

}  // namespace plat::dispatch
