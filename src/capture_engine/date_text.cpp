/*
 * Formats a platform date as ISO 8601 text through the platform clock library.
 */
#include <molk_zuzo/capture_engine/date_text.h>

#include <plat/clock/date.h>

namespace molk_zuzo {

std::string iso8601_text(plat::base::Date date) { return plat::clock::iso8601(date); }

}  // namespace molk_zuzo
