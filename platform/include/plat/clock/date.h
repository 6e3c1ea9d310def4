#pragma once
// The wall clock and its text form. The wall clock may jump (it follows the system clock, or
// `clock::sim::set_wall` in tests). Callable from any thread.

#include <string>

#include <plat/base/date.h>

namespace plat::clock {

// The current wall-clock date.
base::Date date_now();

// "yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ" in GMT: e.g. "2026-12-13T19:08:33.123Z". Milliseconds are
// truncated towards the past, never rounded up (0.9999 s gives ".999"), after the time is taken
// to the nearest microsecond (so 1.001 s, stored as 1.000999…, gives ".001"). ASCII digits
// only; the zone is written "Z". Dates before 1970 are supported back to year 1.
// REQUIRES: `date` is finite.
std::string iso8601(base::Date date);

}  // namespace plat::clock
