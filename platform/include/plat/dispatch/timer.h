#pragma once
// Timers on the main run loop. The first tick comes one interval (media time; virtual in
// virtual-time mode) after scheduling, then every interval, on the main thread inside a
// MainLoop call. A repeating timer that falls behind skips the ticks it missed. A one-shot
// timer is invalid after its tick. `invalidate` is thread-safe and never waits: after it
// returns no tick starts (a tick that the main thread had already begun, or was just beginning
// when another thread invalidated, finishes; called on the main thread it stops every later
// tick). Callers that must never see a tick after some event on another thread guard the tick
// body with their own flag.

#include <atomic>
#include <functional>
#include <memory>

namespace plat::dispatch {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  // Callable from any thread. Intervals shorter than 0.1 ms are taken as 0.1 ms.
  // REQUIRES: a thread adopted the main loop.
  static std::shared_ptr<Timer> schedule(double interval_seconds, bool repeats,
                                         std::function<void(Timer&)> tick);
  void invalidate();
  bool is_valid() const;
  double interval() const { return interval_; }

  // Use `schedule`.
  Timer(double interval, bool repeats, std::function<void(Timer&)> tick);

 private:
  friend struct TimerAccess;
  const double interval_;
  const bool repeats_;
  std::function<void(Timer&)> tick_;
  std::atomic<bool> valid_{true};
};

}  // namespace plat::dispatch
