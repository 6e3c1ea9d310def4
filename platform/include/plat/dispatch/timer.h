#pragma once
// Timers on the main run loop. The first tick comes one interval after scheduling, then every
// interval, on the main thread. `invalidate` is thread-safe and never waits: after it returns no
// tick starts (a tick already running on the main thread finishes).

#include <atomic>
#include <functional>
#include <memory>

namespace plat::dispatch {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  static std::shared_ptr<Timer> schedule(double interval_seconds, bool repeats,
                                         std::function<void(Timer&)> tick);
  void invalidate();
  bool is_valid() const;

  Timer(double interval, bool repeats, std::function<void(Timer&)> tick);

 private:
  friend struct TimerAccess;
  const double interval_;
  const bool repeats_;
  std::function<void(Timer&)> tick_;
  std::atomic<bool> valid_{true};
};

}  // namespace plat::dispatch
