#pragma once
// Rational media time: a 64-bit value over a 32-bit timescale, plus flags for the special
// values (invalid, +infinity, -infinity, indefinite). A plain value; safe to copy between threads.
//
// Arithmetic:
// - `+` and `-`: invalid when either side is invalid; indefinite when either is indefinite;
//   infinities follow the usual rules (+inf - +inf is invalid). Finite results use the least
//   common multiple of the timescales when it fits in 32 bits and the value does not overflow,
//   otherwise the larger timescale with rounding half away from zero; a result that still does
//   not fit in 64 bits becomes an infinity of its sign.
// - `* double`: the timescale is kept and the value rounded half away from zero; overflow gives
//   an infinity; infinity times zero, or a not-a-number factor, is invalid.
// - Comparison is exact. Order: -inf < finite < +inf < indefinite < invalid; invalid times are
//   equal to each other. (1, 30) and (2, 60) compare equal.

#include <compare>
#include <cstdint>
#include <string>

namespace plat::media {

struct Time {
  enum Flags : uint32_t {
    valid = 1,
    positive_infinity_flag = 4,
    negative_infinity_flag = 8,
    indefinite_flag = 16,
  };

  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;

  // A timescale <= 0 gives the invalid time (so `make(0, 0)` is invalid).
  static Time make(int64_t value, int32_t timescale);
  // Seconds at the given timescale, rounded half away from zero; not-a-number gives invalid,
  // infinities and out-of-range values give the infinity of their sign.
  static Time from_seconds(double seconds, int32_t timescale);
  static Time zero() { return make(0, 1); }
  static Time invalid() { return {}; }
  static Time positive_infinity() { return {0, 0, valid | positive_infinity_flag}; }
  static Time negative_infinity() { return {0, 0, valid | negative_infinity_flag}; }
  static Time indefinite() { return {0, 0, valid | indefinite_flag}; }

  bool is_valid() const { return (flags & valid) != 0; }
  bool is_positive_infinity() const { return is_valid() && (flags & positive_infinity_flag); }
  bool is_negative_infinity() const { return is_valid() && (flags & negative_infinity_flag); }
  bool is_indefinite() const { return is_valid() && (flags & indefinite_flag); }
  // Valid and finite.
  bool is_numeric() const {
    return is_valid() &&
           !(flags & (positive_infinity_flag | negative_infinity_flag | indefinite_flag));
  }

  // Not-a-number for invalid and indefinite times, +-infinity for the infinities.
  double seconds() const;
  // The same instant at another timescale, rounded half away from zero. Special values stay.
  Time converted(int32_t new_timescale) const;
  // "{value/timescale = seconds}" or "INVALID", "+INFINITY", ...; for logs and test failures.
  std::string description() const;
};

Time operator+(const Time& a, const Time& b);
Time operator-(const Time& a, const Time& b);
Time operator*(const Time& t, double factor);
std::weak_ordering operator<=>(const Time& a, const Time& b);
bool operator==(const Time& a, const Time& b);

// A start and a duration.
struct TimeRange {
  Time start = Time::zero();
  Time duration = Time::zero();

  static TimeRange from_start_end(const Time& start, const Time& end) {
    return {start, end - start};
  }
  Time end() const { return start + duration; }
  // start <= t < end.
  bool contains(const Time& t) const { return t >= start && t < end(); }
  bool operator==(const TimeRange&) const = default;
};

}  // namespace plat::media
