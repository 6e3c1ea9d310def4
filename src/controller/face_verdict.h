#pragma once
// The end-of-recording face verdict: the share, in whole percent, of face samples with a face
// found, then of those with each head angle within -20..20 degrees, then of those with each eye
// open (probability at least 0.2), each compared with the required share; the first share below it
// decides the failure. A pure function over a snapshot of the samples; any thread.
//
// Console lines: "faceInvalids count = <n> - faceIsDetected count = <d>", then
// "faceIsDetectedPercent percent = <share> - percentFaceValid percent = <required>", and on a
// failure the failure's description.

#include <optional>
#include <vector>

#include <molk_zuzo/controller/face_error.h>

#include "controller/face_invalid.h"

namespace molk_zuzo {

// None when the samples pass; otherwise the first failure in the order face, posture, eyes. No
// samples at all fail as `invalid_face`. Bounds are inclusive; a value that is not a number fails
// its test.
std::optional<FaceError> caculator_percent_face_invalid(const std::vector<FaceInvalid>& samples,
                                                        int percent_face_valid);

}  // namespace molk_zuzo
