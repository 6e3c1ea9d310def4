#pragma once

#include <string_view>

namespace molk_zuzo {

// The library's version text, "major.minor.patch".
std::string_view version();

}  // namespace molk_zuzo
