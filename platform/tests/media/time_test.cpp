/*
 * Checks media::Time, an exact value over a timescale with invalid, indefinite and signed infinite
 * special values, and TimeRange. The cases cover arithmetic that keeps exact values and picks a
 * shared timescale, rounding half away from zero, overflow to infinity, how special values
 * propagate, ordering across kinds, and conversion to seconds.
 */
#include <plat/media/time.h>

#include <gtest/gtest.h>

#include <cmath>

namespace plat::media {
namespace {

// An expected value and timescale pair. It checks the exact form, so 1/30 and 2/60 differ here
// even though they compare equal as times.
struct Exact {
  int64_t value;
  int32_t timescale;
};

void expect_exact(const Time& t, Exact e, const char* what) {
  EXPECT_TRUE(t.is_numeric()) << what << " gave " << t.description();
  EXPECT_EQ(t.value, e.value) << what;
  EXPECT_EQ(t.timescale, e.timescale) << what;
}

TEST(Time, ArithmeticKeepsExactValuesAndTimescales) {
  struct Case {
    const char* what;
    Time result;
    Exact expected;
  };
  // For example, 1/30 + 1/600 uses the common timescale 600, giving 20/600 + 1/600 = 21/600. 1/1e9
  // + 1/44100 keeps 1e9, since 1e9 / 44100 ≈ 22675.7 and adding 1 rounds to 22677. 3/30 × 0.5 =
  // 1.5/30 rounds to 2/30, and the negative case to -2/30. 1/3 at 1000 is 333.3, which gives 333.
  const Case cases[] = {
      {"1/30 + 1/600", Time::make(1, 30) + Time::make(1, 600), {21, 600}},
      {"1/30 * 2.0", Time::make(1, 30) * 2.0, {2, 30}},
      {"1/30 - 1/30", Time::make(1, 30) - Time::make(1, 30), {0, 30}},
      {"ns + 1/44100 (lcm too large: rounded at 1e9)",
       Time::make(1, 1'000'000'000) + Time::make(1, 44'100), {22'677, 1'000'000'000}},
      {"3/30 * 0.5 rounds half away from zero", Time::make(3, 30) * 0.5, {2, 30}},
      {"-3/30 * 0.5 rounds half away from zero", Time::make(-3, 30) * 0.5, {-2, 30}},
      {"1/30 - 1/30 * 2.0", Time::make(1, 30) - Time::make(1, 30) * 2.0,
       {-1, 30}},
      {"from_seconds(2.5, 1e9)", Time::from_seconds(2.5, 1'000'000'000),
       {2'500'000'000, 1'000'000'000}},
      {"from_seconds(0.1, 1e9)", Time::from_seconds(0.1, 1'000'000'000),
       {100'000'000, 1'000'000'000}},
      {"converted 1/3 to 1000", Time::make(1, 3).converted(1000), {333, 1000}},
      {"zero", Time::zero(), {0, 1}},
  };
  for (const Case& c : cases) expect_exact(c.result, c.expected, c.what);
}

TEST(Time, SpecialValuesPropagate) {
  struct Case {
    const char* what;
    Time result;
    Time expected;
  };
  const Time inf = Time::positive_infinity(), ninf = Time::negative_infinity();
  // These cases show that a timescale of 0 or below makes an invalid time. Opposite infinities
  // that cancel, and infinity times zero, give invalid, and a NaN input does too. Finite results
  // past the int64 range become positive infinity.
  const Case cases[] = {
      {"make(0, 0)", Time::make(0, 0), Time::invalid()},
      {"make(5, -1)", Time::make(5, -1), Time::invalid()},
      {"zero - invalid", Time::zero() - Time::invalid(), Time::invalid()},
      {"invalid + 1/30", Time::invalid() + Time::make(1, 30), Time::invalid()},
      {"+inf - +inf", inf - inf, Time::invalid()},
      {"+inf + -inf", inf + ninf, Time::invalid()},
      {"+inf - -inf", inf - ninf, inf},
      {"1/30 - +inf", Time::make(1, 30) - inf, ninf},
      {"+inf + 1/30", inf + Time::make(1, 30), inf},
      {"+inf * -2", inf * -2.0, ninf},
      {"+inf * 0", inf * 0.0, Time::invalid()},
      {"1/30 * NaN", Time::make(1, 30) * std::nan(""), Time::invalid()},
      {"max value * 4 overflows", Time::make(INT64_MAX / 2, 1) * 4.0, inf},
      {"max + max overflows", Time::make(INT64_MAX, 1) + Time::make(INT64_MAX, 1), inf},
      {"from_seconds(NaN)", Time::from_seconds(std::nan(""), 600), Time::invalid()},
      {"from_seconds(1e300)", Time::from_seconds(1e300, 600), inf},
  };
  // Only the kind of each result is compared, not its value or timescale.
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.is_valid(), c.expected.is_valid()) << c.what;
    EXPECT_EQ(c.result.is_positive_infinity(), c.expected.is_positive_infinity()) << c.what;
    EXPECT_EQ(c.result.is_negative_infinity(), c.expected.is_negative_infinity()) << c.what;
  }
}

TEST(Time, ComparisonIsExactAndOrdersSpecialValues) {
  const Time inf = Time::positive_infinity();
  EXPECT_EQ(Time::make(1, 30), Time::make(2, 60));
  // 1/30 ≈ 0.0333, which falls between 33/1000 and 34/1000.
  EXPECT_LT(Time::make(1, 30), Time::make(34, 1000));
  EXPECT_GT(Time::make(1, 30), Time::make(33, 1000));
  // Values whose cross products overflow 64 bits still compare exactly.
  EXPECT_LT(Time::make(INT64_MAX - 1, 1'000'000'000), Time::make(INT64_MAX, 1'000'000'000));
  // Negative infinity sorts below the most negative finite value. Above positive infinity come
  // indefinite, then invalid.
  EXPECT_LT(Time::negative_infinity(), Time::make(INT64_MIN, 1));
  EXPECT_LT(Time::make(INT64_MAX, 1), inf);
  EXPECT_LT(inf, Time::indefinite());
  EXPECT_GT(Time::invalid(), inf);
  // make(0, 0) produces invalid, so the two compare equal.
  EXPECT_EQ(Time::invalid(), Time::make(0, 0));
  // 0/600 compares equal to zero with timescale 1, so equality ignores the timescale.
  EXPECT_GE(Time::make(0, 600), Time::zero());
}

TEST(Time, SecondsOfEachKind) {
  EXPECT_DOUBLE_EQ(Time::make(3, 2).seconds(), 1.5);
  // Invalid and indefinite both give NaN seconds, while the two infinities give signed infinity.
  EXPECT_TRUE(std::isnan(Time::invalid().seconds()));
  EXPECT_TRUE(std::isnan(Time::indefinite().seconds()));
  EXPECT_EQ(Time::positive_infinity().seconds(), INFINITY);
  EXPECT_EQ(Time::negative_infinity().seconds(), -INFINITY);
}

TEST(TimeRange, FromStartEndAndContains) {
  const TimeRange all = TimeRange::from_start_end(Time::zero(), Time::positive_infinity());
  EXPECT_TRUE(all.duration.is_positive_infinity());
  EXPECT_TRUE(all.contains(Time::make(1'000'000, 1)));
  // The duration is end minus start, 3 - 1 = 2. The start is included and the end is not, so 1 is
  // contained and 3 is not.
  const TimeRange r = TimeRange::from_start_end(Time::make(1, 1), Time::make(3, 1));
  EXPECT_EQ(r.duration, Time::make(2, 1));
  EXPECT_TRUE(r.contains(Time::make(1, 1)));
  EXPECT_FALSE(r.contains(Time::make(3, 1)));
}

}  // namespace
}  // namespace plat::media
