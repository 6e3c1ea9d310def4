#pragma once
// A wall-clock date: seconds since 1970-01-01 00:00:00 GMT. A plain value type; any thread.
// The current date comes from the clock area (`clock::date_now`).

#include <compare>

namespace plat::base {

class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double seconds_since_1970) : seconds_(seconds_since_1970) {}

  // A date far in the past and finite: the start of year 1 (proleptic Gregorian).
  static constexpr Date distant_past() { return Date(-62135596800.0); }

  constexpr double seconds_since_1970() const { return seconds_; }

  constexpr Date operator+(double seconds) const { return Date(seconds_ + seconds); }
  constexpr double operator-(Date other) const { return seconds_ - other.seconds_; }
  constexpr auto operator<=>(const Date&) const = default;

 private:
  double seconds_ = 0;
};

}  // namespace plat::base
