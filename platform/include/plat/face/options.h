#pragma once
// Settings of a face detector, fixed when the detector is made. A plain value.

namespace plat::face {

enum class PerformanceMode { fast, accurate };
// `all` gives eye-open probabilities; `none` leaves them NaN.
enum class ClassificationMode { none, all };
enum class LandmarkMode { none, all };
enum class ContourMode { none, all };

struct Options {
  PerformanceMode performance = PerformanceMode::fast;
  ClassificationMode classification = ClassificationMode::all;
  LandmarkMode landmarks = LandmarkMode::none;
  ContourMode contours = ContourMode::none;
  bool tracking = false;
  // Smallest face reported, as the face's width over the shorter side of the upright picture.
  double min_face_size = 0.1;
};

}  // namespace plat::face
