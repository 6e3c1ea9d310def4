#pragma once
// A face found by the face detector, as plain values. Copyable; safe to pass between threads.

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <plat/geo/point.h>
#include <plat/geo/rect.h>

namespace plat::face {

// The contours a face can be asked for. "Left" and "right" are the person's own sides.
enum class ContourType {
  face,
  left_eyebrow_top,
  left_eyebrow_bottom,
  right_eyebrow_top,
  right_eyebrow_bottom,
  left_eye,
  right_eye,
  upper_lip_top,
  upper_lip_bottom,
  lower_lip_top,
  lower_lip_bottom,
  nose_bridge,
  nose_bottom,
  left_cheek,
  right_cheek,
};

struct Face {
  static constexpr double missing = std::numeric_limits<double>::quiet_NaN();

  // Bounding box of the face in the pixels of the submitted buffer (before any turn).
  geo::Rect frame;
  // Head angles in degrees, measured in the upright picture (see mesh_pose.h for the signs):
  // X = pitch (positive: face turned up), Y = yaw (positive: face turned towards the right side
  // of the picture), Z = roll (positive: head tilted counter-clockwise on screen). NaN when
  // missing.
  double euler_x = missing;
  double euler_y = missing;
  double euler_z = missing;
  // Probability 0..1 that the person's own left / right eye is open (see mesh_pose.h). NaN
  // when missing.
  double left_eye_open = missing;
  double right_eye_open = missing;

  // The contour's points in buffer pixels; empty when contours were not asked for.
  std::vector<geo::Point> contour(ContourType type) const {
    const auto it = contours.find(type);
    return it == contours.end() ? std::vector<geo::Point>{} : it->second;
  }

  std::map<ContourType, std::vector<geo::Point>> contours;
};

}  // namespace plat::face
