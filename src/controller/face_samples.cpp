/*
 * Appends and snapshots each hold the one mutex, so a snapshot copies the list whole, never
 * mid-append.
 */
#include "controller/face_samples.h"

namespace molk_zuzo {

void FaceSamples::append(const FaceInvalid& sample) {
  std::lock_guard lock(mutex_);
  samples_.push_back(sample);
}

std::vector<FaceInvalid> FaceSamples::snapshot() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

}  // namespace molk_zuzo
