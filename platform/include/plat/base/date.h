#pragma once
// A point in wall-clock time as seconds since 1970-01-01 00:00:00 UTC. A plain value with no
// notion of "now" (the clock area reads the clocks); safe to copy between threads.

#include <compare>

namespace plat::base {

struct Date {
  double seconds_since_1970 = 0;

  auto operator<=>(const Date&) const = default;
};

}  // namespace plat::base
