#pragma once
// Hooks between the clock and the dispatch layer (internal to the platform library).

#include <functional>

namespace plat::clock::detail {

// `listener` runs, with no clock lock held, on the thread that moved virtual time, after every
// move. Listeners live for the process.
void add_advance_listener(std::function<void()> listener);

// Moves virtual time forward to `media_time` if it is later than now (REQUIRES: virtual time).
void advance_to(double media_time);

}  // namespace plat::clock::detail
