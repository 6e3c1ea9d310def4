#pragma once
// The face adapter's report to its owner (the controller), on the main queue, once for every
// frame whose detection answered: the sample (which the owner keeps as its latest face sample,
// replacing the previous one) and the verdict with the frame's image.

#include <plat/gfx/image.h>

#include "controller/face_invalid.h"

namespace molk_zuzo {

class FaceDetectionProtocol {
 public:
  virtual ~FaceDetectionProtocol() = default;

  virtual void face_detection_result_valid(bool valid, const plat::gfx::Image& image) = 0;
  virtual void face_detection_result_detected(const FaceInvalid& face_invalid) = 0;
};

}  // namespace molk_zuzo
