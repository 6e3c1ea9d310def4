#pragma once
// The web address that stands for the engine's project in the artist entries of clips and
// photos.

#include <string_view>

namespace molk_zuzo {

inline constexpr std::string_view capture_engine_project_address =
    "https://molk-zuzo.example.org/capture-engine";

}  // namespace molk_zuzo
