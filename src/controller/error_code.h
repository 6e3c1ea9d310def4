#pragma once
// The numeric code of an error, read by the controller after the upright export. Any thread.

#include <plat/base/error.h>

namespace molk_zuzo {

// The error's code as the platform's error object gives it.
inline int error_code(const plat::base::Error& error) { return error.code; }

}  // namespace molk_zuzo
