#pragma once
// The demo's own turning of the main loop, as a windowing host turns it: it sleeps on the loop's
// wake-up descriptor and the next timer, runs what is ready, and knows when the loop has caught
// up with its work, which is when a display shows the views.
//
// Threads: main thread.

#include <functional>

namespace molk_demo {

// Turns the main loop until `done` holds; calls `caught_up` whenever no main-queue work is left.
void run_main_loop(const std::function<bool()>& done, const std::function<void()>& caught_up);

}  // namespace molk_demo
