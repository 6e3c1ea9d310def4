#pragma once
// Wall-clock dates: seconds since 1970-01-01 00:00:00 GMT. The wall clock may jump (it follows
// the system clock, or `clock::sim::set_wall` in tests). A plain value type; any thread.

#include <compare>
#include <string>

namespace plat::clock {

class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double seconds_since_1970) : seconds_(seconds_since_1970) {}

  static Date now();
  // A date far in the past and finite: the start of year 1 (proleptic Gregorian).
  static constexpr Date distant_past() { return Date(-62135596800.0); }

  constexpr double seconds_since_1970() const { return seconds_; }

  constexpr Date operator+(double seconds) const { return Date(seconds_ + seconds); }
  constexpr double operator-(Date other) const { return seconds_ - other.seconds_; }
  constexpr auto operator<=>(const Date&) const = default;

 private:
  double seconds_ = 0;
};

// "yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ" in GMT: e.g. "2026-12-13T19:08:33.123Z". Milliseconds are
// truncated towards the past, never rounded up (0.9999 s gives ".999"), after the time is taken
// to the nearest microsecond (so 1.001 s, stored as 1.000999…, gives ".001"). ASCII digits
// only; the zone is written "Z". Dates before 1970 are supported back to year 1.
// REQUIRES: `date` is finite.
std::string iso8601(Date date);

}  // namespace plat::clock
