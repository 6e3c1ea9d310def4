#include "main_loop_turns.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include <plat/dispatch/main_loop.h>

namespace molk_demo {
namespace {

using plat::dispatch::MainLoop;

// The longest stretch of work before the loop looks at `done` again.
constexpr double turns_seconds = 0.1;

// Whether work is ready within `seconds` (none: wait as long as it takes).
bool work_ready(std::optional<double> seconds) {
  const int timeout_ms =
      seconds ? static_cast<int>(std::ceil(std::clamp(*seconds, 0.0, 3600.0) * 1000)) : -1;
  pollfd descriptor{MainLoop::wakeup_fd(), POLLIN, 0};
  return ::poll(&descriptor, 1, timeout_ms) > 0;
}

}  // namespace

void run_main_loop(const std::function<bool()>& done, const std::function<void()>& caught_up) {
  using Clock = std::chrono::steady_clock;
  while (!done()) {
    std::optional<double> next_timer = MainLoop::pump(turns_seconds);
    const auto pumped = Clock::now();
    if (done() || work_ready(0.0)) continue;
    caught_up();
    if (done()) return;
    // The wait for the next timer counts from the pump, not from the end of `caught_up`.
    if (next_timer) *next_timer -= std::chrono::duration<double>(Clock::now() - pumped).count();
    work_ready(next_timer);
  }
}

}  // namespace molk_demo
