#include "molk_zuzo/date_text.h"

namespace molk_zuzo {

std::string iso8601_text(plat::clock::Date date) { return plat::clock::iso8601(date); }

}  // namespace molk_zuzo
