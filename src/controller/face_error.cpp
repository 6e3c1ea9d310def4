/*
 * Maps each FaceError to its localization key, looks that key up in the main bundle's localized
 * strings for the description, and wraps the description in an error whose domain is
 * "MOLK_ZUZO.FaceError" and whose code is the case's integer value.
 */
#include <molk_zuzo/controller/face_error.h>

#include <plat/fs/bundle.h>

namespace molk_zuzo {

std::string_view localization_key(FaceError error) {
  switch (error) {
    case FaceError::invalid_face:
      return "Vui lòng giữ cho khuôn mặt xuất hiện trong khung hình trong suốt thời gian quay video";
    case FaceError::invalid_face_posture:
      return "Vui lòng nhìn thẳng vào màn hình trong suốt thời gian quay video";
    case FaceError::low_eyes_open_probability:
      return "Vui lòng mở mắt trong suốt thời gian quay video";
  }
  // Reached only by a value outside the three listed cases.
  return {};
}

std::string description(FaceError error) {
  return plat::fs::Bundle::main()->localized_string(std::string(localization_key(error)), "", "");
}

std::optional<std::string> error_description(FaceError error) { return description(error); }

// The code is the enum's underlying integer, so reordering the cases changes the codes.
plat::base::Error to_error(FaceError error) {
  return {"MOLK_ZUZO.FaceError", static_cast<int>(error), description(error)};
}

}  // namespace molk_zuzo
