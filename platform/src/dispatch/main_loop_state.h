#pragma once
// The main loop's queue and timer heap, shared by MainLoop, the main queue and Timer
// (internal). All functions are thread-safe.

#include <cstddef>
#include <functional>
#include <memory>

namespace plat::dispatch {
class Timer;
}

namespace plat::dispatch::detail {

// Appends `work` to the main queue and wakes the loop.
void main_loop_post(std::function<void()> work);
// Puts a timer (first tick at `deadline`, media time) or one delayed item on the heap.
void main_loop_add_timer(double deadline, std::shared_ptr<Timer> timer);
void main_loop_add_once(double deadline, std::function<void()> work);

std::size_t main_loop_backlog();
std::size_t main_loop_timer_count();

}  // namespace plat::dispatch::detail
