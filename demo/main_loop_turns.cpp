#include "main_loop_turns.h"

#include <poll.h>

#include <algorithm>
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
  while (!done()) {
    const std::optional<double> next_timer = MainLoop::pump(turns_seconds);
    if (done() || work_ready(0.0)) continue;
    caught_up();
    if (!done()) work_ready(next_timer);
  }
}

}  // namespace molk_demo
