/*
 * Implements a rational media time, a value over a positive timescale, plus four special kinds:
 * invalid, indefinite and the two infinities. Arithmetic uses 128-bit intermediates, and results
 * that do not fit in int64 collapse to the infinity of their sign. Addition and subtraction share
 * one path that settles the special kinds first and then picks a common timescale. Comparison
 * orders the special kinds around finite values by rank.
 */
#include <plat/media/time.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace plat::media {
namespace {

using Wide = __int128;

constexpr Wide int64_max = std::numeric_limits<int64_t>::max();
constexpr Wide int64_min = std::numeric_limits<int64_t>::min();

Time infinity_of_sign(bool negative) {
  return negative ? Time::negative_infinity() : Time::positive_infinity();
}

// Rounds numerator / denominator half away from zero. REQUIRES: denominator > 0.
Wide divide_rounded(Wide numerator, Wide denominator) {
  const Wide quotient = numerator / denominator;
  const Wide remainder = numerator % denominator;
  // Example: -7/2 gives quotient -3 and remainder -1; twice the remainder is 2, which reaches the
  // denominator, so the result is -4. Likewise 7/2 gives 4.
  const Wide twice = remainder < 0 ? -remainder * 2 : remainder * 2;
  if (twice >= denominator) return numerator < 0 ? quotient - 1 : quotient + 1;
  return quotient;
}

// A finite time from a wide value, or the infinity of its sign when it does not fit.
Time finite_or_infinite(Wide value, int32_t timescale) {
  if (value > int64_max || value < int64_min) return infinity_of_sign(value < 0);
  return Time::make(static_cast<int64_t>(value), timescale);
}

// Rank of the special kinds for ordering; finite times share rank 1.
int rank(const Time& t) {
  // The resulting order is negative infinity < finite < positive infinity < indefinite < invalid,
  // so any two invalid times compare equal.
  if (!t.is_valid()) return 4;
  if (t.is_indefinite()) return 3;
  if (t.is_positive_infinity()) return 2;
  if (t.is_negative_infinity()) return 0;
  return 1;
}

// Sum of two finite times, b negated when `subtract`.
Time add_finite(const Time& a, const Time& b, bool subtract) {
  const Wide b_value = subtract ? -static_cast<Wide>(b.value) : static_cast<Wide>(b.value);
  if (a.timescale == b.timescale) return finite_or_infinite(a.value + b_value, a.timescale);
  // Exact path: 1/600 plus 1/1000 uses lcm 3000 and gives 5/3000 + 3/3000 = 8/3000.
  const Wide lcm = std::lcm(static_cast<int64_t>(a.timescale), static_cast<int64_t>(b.timescale));
  if (lcm <= std::numeric_limits<int32_t>::max()) {
    const Wide sum = a.value * (lcm / a.timescale) + b_value * (lcm / b.timescale);
    if (sum <= int64_max && sum >= int64_min) {
      return Time::make(static_cast<int64_t>(sum), static_cast<int32_t>(lcm));
    }
  }
  // When the lcm exceeds int32 or the exact sum exceeds int64, both values are rounded to the
  // larger timescale instead, which can lose precision.
  const int32_t timescale = std::max(a.timescale, b.timescale);
  const Wide sum = divide_rounded(static_cast<Wide>(a.value) * timescale, a.timescale) +
                   divide_rounded(b_value * timescale, b.timescale);
  return finite_or_infinite(sum, timescale);
}

Time add(const Time& a, const Time& b, bool subtract) {
  if (!a.is_valid() || !b.is_valid()) return Time::invalid();
  // Invalid takes precedence over indefinite, and indefinite takes precedence over the infinities.
  if (a.is_indefinite() || b.is_indefinite()) return Time::indefinite();
  const bool a_pos = a.is_positive_infinity(), a_neg = a.is_negative_infinity();
  bool b_pos = b.is_positive_infinity(), b_neg = b.is_negative_infinity();
  // Subtracting an infinity flips its sign, so +INF minus +INF meets the opposite-sign rule below
  // and yields invalid.
  if (subtract) std::swap(b_pos, b_neg);
  if ((a_pos && b_neg) || (a_neg && b_pos)) return Time::invalid();
  if (a_pos || b_pos) return Time::positive_infinity();
  if (a_neg || b_neg) return Time::negative_infinity();
  return add_finite(a, b, subtract);
}

}  // namespace

Time Time::make(int64_t value, int32_t timescale) {
  if (timescale <= 0) return invalid();
  return {value, timescale, valid};
}

Time Time::from_seconds(double seconds, int32_t timescale) {
  if (timescale <= 0 || std::isnan(seconds)) return invalid();
  // Example: 1.5 s at timescale 600 becomes 900/600.
  const double scaled = std::round(seconds * static_cast<double>(timescale));
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (scaled >= 9223372036854775808.0) return positive_infinity();
  if (scaled < -9223372036854775808.0) return negative_infinity();
  return make(static_cast<int64_t>(scaled), timescale);
}

double Time::seconds() const {
  if (!is_valid() || is_indefinite()) return std::numeric_limits<double>::quiet_NaN();
  if (is_positive_infinity()) return std::numeric_limits<double>::infinity();
  if (is_negative_infinity()) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(value) / static_cast<double>(timescale);
}

Time Time::converted(int32_t new_timescale) const {
  // Special kinds keep their own value and timescale.
  if (!is_numeric()) return *this;
  if (new_timescale <= 0) return invalid();
  if (new_timescale == timescale) return *this;
  // Rounds half away from zero: converting 2/3 to timescale 10 gives 20/3 = 6 remainder 2, which
  // rounds to 7/10.
  return finite_or_infinite(divide_rounded(static_cast<Wide>(value) * new_timescale, timescale),
                            new_timescale);
}

std::string Time::description() const {
  if (!is_valid()) return "INVALID";
  if (is_indefinite()) return "INDEFINITE";
  if (is_positive_infinity()) return "+INFINITY";
  if (is_negative_infinity()) return "-INFINITY";
  char text[96];
  std::snprintf(text, sizeof text, "{%lld/%d = %.6f}", static_cast<long long>(value), timescale,
                seconds());
  return text;
}

Time operator+(const Time& a, const Time& b) { return add(a, b, false); }
Time operator-(const Time& a, const Time& b) { return add(a, b, true); }

Time operator*(const Time& t, double factor) {
  if (!t.is_valid() || std::isnan(factor)) return Time::invalid();
  if (t.is_indefinite()) return Time::indefinite();
  if (t.is_positive_infinity() || t.is_negative_infinity()) {
    // Infinity times zero has no defined value. Otherwise the result takes the infinity's sign,
    // flipped when the factor is negative.
    if (factor == 0) return Time::invalid();
    return infinity_of_sign(t.is_negative_infinity() != (factor < 0));
  }
  // The timescale is kept and only the value scales, e.g. 3/600 times 0.5 rounds 1.5 up to 2/600.
  const double product = std::round(static_cast<double>(t.value) * factor);
  if (std::isinf(product) || product >= 9223372036854775808.0 ||
      product < -9223372036854775808.0) {
    return infinity_of_sign(product < 0);
  }
  return Time::make(static_cast<int64_t>(product), t.timescale);
}

std::weak_ordering operator<=>(const Time& a, const Time& b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb || ra != 1) return ra <=> rb;
  // Cross-multiplying in 128 bits compares the fractions exactly, so 1/2 and 300/600 are
  // equivalent.
  const Wide left = static_cast<Wide>(a.value) * b.timescale;
  const Wide right = static_cast<Wide>(b.value) * a.timescale;
  if (left < right) return std::weak_ordering::less;
  if (left > right) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

bool operator==(const Time& a, const Time& b) { return (a <=> b) == 0; }

}  // namespace plat::media
