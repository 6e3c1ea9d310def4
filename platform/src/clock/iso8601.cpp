#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <plat/clock/date.h>

namespace plat::clock {

std::string iso8601(base::Date date) {
  // Whole milliseconds, truncated towards the past. The time is first taken to the nearest
  // microsecond so that binary fractions just below a millisecond (1.001 is stored as
  // 1.000999…) keep their written value: 1.001 s gives ".001", 0.9999 s gives ".999".
  const int64_t micros = std::llround(date.seconds_since_1970() * 1e6);
  const int64_t total_ms = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
  int64_t seconds = total_ms / 1000;
  int64_t ms = total_ms % 1000;
  if (ms < 0) {
    ms += 1000;
    seconds -= 1;
  }
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(parts.tm_year) + 1900, parts.tm_mon + 1, parts.tm_mday,
                parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms));
  return text;
}

}  // namespace plat::clock
