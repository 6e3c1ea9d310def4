/*
 * Checks iso8601_text, which writes a date in GMT as year-month-day, then the time with
 * milliseconds and a trailing Z. The output must not depend on the process time zone.
 * ScopedTimeZone changes TZ for one loop pass and puts it back.
 */
#include <molk_zuzo/capture_engine/date_text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace molk_zuzo {
namespace {

using plat::base::Date;

constexpr double june_1_2021_10_20_30 = 1622542830.0;

TEST(DateTextTest, WritesGmtWithMillisecondsAndZoneZ) {
  struct Case {
    double seconds_since_1970;
    std::string expected;
  };
  // .9996 gives .999 rather than carrying to 10:20:31.000, and -0.5 gives 23:59:59.500 of the day
  // before, so fractions always go downward. The leap-day and year-end rows check date rollover.
  const Case cases[] = {
      {june_1_2021_10_20_30 + 0.123, "2021-06-01T10:20:30.123Z"},
      {june_1_2021_10_20_30, "2021-06-01T10:20:30.000Z"},
      {june_1_2021_10_20_30 + 0.9996, "2021-06-01T10:20:30.999Z"},
      {0.0, "1970-01-01T00:00:00.000Z"},
      {-0.5, "1969-12-31T23:59:59.500Z"},
      {951825599.0, "2000-02-29T11:59:59.000Z"},
      {1609459199.999, "2020-12-31T23:59:59.999Z"},
      {1609459200.0, "2021-01-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso8601_text(Date(c.seconds_since_1970)), c.expected) << c.seconds_since_1970;
  }
}

// Restores the process time zone when a test has changed it.
class ScopedTimeZone {
 public:
  // Saves any existing TZ before overwriting it, and calls tzset so the C library takes up the new
  // zone at once.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // If there was no TZ before, the variable is removed rather than set, leaving the environment
    // as it was.
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(DateTextTest, IgnoresTheDevicesTimeZone) {
  // Zones at varied offsets, including St John's with its half-hour offset. Each pass's scoped
  // object restores TZ before the next pass sets it.
  for (const char* zone : {"Asia/Ho_Chi_Minh", "America/St_Johns", "Pacific/Kiritimati", "UTC+07"}) {
    ScopedTimeZone scoped(zone);
    EXPECT_EQ(iso8601_text(Date(june_1_2021_10_20_30 + 0.123)), "2021-06-01T10:20:30.123Z") << zone;
  }
}

}  // namespace
}  // namespace molk_zuzo
