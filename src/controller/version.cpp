/*
 * Returns the version as a view of a literal, valid forever.
 */
#include <molk_zuzo/controller/version.h>

namespace molk_zuzo {

std::string_view version() { return "0.1.0"; }

}  // namespace molk_zuzo
