#pragma once
// The verdict of a face recording that failed, as the host receives it. Each case's description
// is a localizable string of the host's main bundle, keyed by the case's Vietnamese sentence.
// A plain value; safe to use from any thread (reading the description reads the host bundle).

#include <optional>
#include <string>
#include <string_view>

#include <plat/base/error.h>

namespace molk_zuzo {

enum class FaceError { invalid_face, invalid_face_posture, low_eyes_open_probability };

// The Vietnamese sentence of the case: the key of its localized description.
std::string_view localization_key(FaceError error);

// Looked up at each call in the main bundle's default strings table; a bundle without an entry
// for the key gives the key itself.
std::string description(FaceError error);
std::optional<std::string> error_description(FaceError error);

// Domain "MOLK_ZUZO.FaceError", code = the case's position, description as above.
plat::base::Error to_error(FaceError error);

}  // namespace molk_zuzo
