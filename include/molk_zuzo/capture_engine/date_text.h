#pragma once
// The ISO-8601 date text of photo metadata, clip metadata and GIF names:
// "yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ" on the ISO-8601 calendar, locale "en_US_POSIX", in GMT,
// e.g. "2021-06-01T10:20:30.123Z". Independent of the device's time zone and region settings.
// Pure; callable from any thread.

#include <string>

#include <plat/base/date.h>

namespace molk_zuzo {

// REQUIRES: `date` is finite.
std::string iso8601_text(plat::base::Date date);

}  // namespace molk_zuzo
