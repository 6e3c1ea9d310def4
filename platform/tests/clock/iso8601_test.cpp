/*
 * Runs a table of seconds-since-1970 values through Date and iso8601, checking the UTC text with
 * the fraction cut to milliseconds.
 */
#include <gtest/gtest.h>

#include <plat/clock/date.h>

namespace plat::clock {
namespace {

using base::Date;

TEST(Iso8601, WritesGmtWithTruncatedMilliseconds) {
  struct Case {
    double seconds_since_1970;
    const char* text;
  };
  // Digits past the third are dropped, not rounded: 0.9999 gives .999 and 59.9995 stays in second
  // 59. Negative values such as -0.5 count back from 1970 into the previous day.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {0.9999, "1970-01-01T00:00:00.999Z"},
      {1.001, "1970-01-01T00:00:01.001Z"},
      {59.9995, "1970-01-01T00:00:59.999Z"},
      {1797102513.123, "2026-12-12T19:08:33.123Z"},
      {1797188913.1239, "2026-12-13T19:08:33.123Z"},
      {951782400, "2000-02-29T00:00:00.000Z"},
      {4102444799.5, "2099-12-31T23:59:59.500Z"},
      {-0.5, "1969-12-31T23:59:59.500Z"},
      {-86400 * 365.0, "1969-01-01T00:00:00.000Z"},
      {Date::distant_past().seconds_since_1970(), "0001-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    // The streamed input names the failing case.
    EXPECT_EQ(iso8601(Date(c.seconds_since_1970)), c.text) << c.seconds_since_1970;
  }
}

}  // namespace
}  // namespace plat::clock
