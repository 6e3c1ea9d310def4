#pragma once
// FaceSamples: the face samples the controller collects while it records, one for every frame
// written to a clip, and never empties. Appends come on the main queue; the end-of-recording
// verdict reads a snapshot on the export's completion thread while a new recording may already be
// appending. Thread-safe: a mutex guards the list, held only to append or to copy it.

#include <mutex>
#include <vector>

#include "controller/face_invalid.h"

namespace molk_zuzo {

class FaceSamples {
 public:
  void append(const FaceInvalid& sample);
  // Every sample appended so far, in order.
  std::vector<FaceInvalid> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FaceInvalid> samples_;
};

}  // namespace molk_zuzo
