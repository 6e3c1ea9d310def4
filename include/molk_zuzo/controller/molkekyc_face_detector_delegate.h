#pragma once
// The host's receiver of face verdicts and photos. The host implements it and hands the
// controller a weak reference; a missing or released delegate is skipped. Only the controller
// calls it, always on the main queue.

#include <optional>

#include <plat/gfx/image.h>

namespace molk_zuzo {

class MOLKEKYCFaceDetectorDelegate {
 public:
  virtual ~MOLKEKYCFaceDetectorDelegate() = default;

  // Once per face verdict, after the blur gate. The image is always present: the frame turned
  // by a quarter turn and, for the front camera, mirrored.
  virtual void face_detection_result(bool valid, std::optional<plat::gfx::Image> image) = 0;
  // After `take_photo`: the photo from the video stream, turned by a quarter turn and mirrored.
  virtual void face_detection_capture_photo(const plat::gfx::Image& image) = 0;
};

}  // namespace molk_zuzo
