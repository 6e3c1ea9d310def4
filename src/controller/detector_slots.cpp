#include "controller/detector_slots.h"

#include <utility>

#include "controller/face_detection.h"
#include "controller/object_detection.h"

namespace molk_zuzo {

std::shared_ptr<FaceDetection> DetectorSlots::face_detection() const {
  std::lock_guard lock(mutex_);
  return face_detection_;
}

void DetectorSlots::set_face_detection(std::shared_ptr<FaceDetection> detection) {
  std::shared_ptr<FaceDetection> replaced;  // released after the lock
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(face_detection_, std::move(detection));
    face_frame_awaited_ = false;
  }
}

std::shared_ptr<ObjectDetection> DetectorSlots::object_detection() const {
  std::lock_guard lock(mutex_);
  return object_detection_;
}

void DetectorSlots::set_object_detection(std::shared_ptr<ObjectDetection> detection) {
  std::shared_ptr<ObjectDetection> replaced;  // released after the lock
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(object_detection_, std::move(detection));
  }
}

std::shared_ptr<FaceDetection> DetectorSlots::try_begin_face_frame() {
  std::lock_guard lock(mutex_);
  if (!face_detection_ || face_frame_awaited_) return nullptr;
  face_frame_awaited_ = true;
  return face_detection_;
}

void DetectorSlots::face_frame_answered() {
  std::lock_guard lock(mutex_);
  face_frame_awaited_ = false;
}

}  // namespace molk_zuzo
