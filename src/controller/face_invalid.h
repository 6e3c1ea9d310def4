#pragma once
// FaceInvalid: one face sample, the judged face of a frame as the controller keeps it for the
// end-of-recording verdict. A frame without a face (or whose detection failed) gives false and
// five zeros. A plain value; safe to copy between threads.

namespace molk_zuzo {

struct FaceInvalid {
  bool is_detected_face = false;
  // Head angles in degrees as the face detector gives them (NaN when it gave none).
  double head_euler_angle_x = 0;
  double head_euler_angle_y = 0;
  double head_euler_angle_z = 0;
  // Probabilities 0..1 that the eye is open (NaN when the detector gave none).
  double right_eye_open_probability = 0;
  double left_eye_open_probability = 0;

  bool operator==(const FaceInvalid&) const = default;
};

}  // namespace molk_zuzo
