#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "plat/clock/date.h"

namespace plat::clock {

std::string iso8601(Date date) {
  // Whole milliseconds, rounded towards the past; the product is rounded once, so 1.001 s
  // gives 1001 ms while 0.9999 s gives 999 ms.
  const auto total_ms = static_cast<int64_t>(std::floor(date.seconds_since_1970() * 1000.0));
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
