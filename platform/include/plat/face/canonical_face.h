#pragma once
// The canonical face of the face landmark model: its 468 points in centimetres, looking into the
// camera, and the weights of the landmarks a head pose is fitted with. Read from the geometry
// metadata file of the face mesh package. A plain value; safe to share between threads once
// made.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/base/error.h>

namespace plat::face {

struct CanonicalFace {
  struct Weight {
    int landmark = 0;
    double weight = 0;
  };

  // Camera axes: x to the viewer's right, y up, z towards the viewer; the face looks along +z,
  // so the person's left eye lies at positive x. The head is held level: the line from the ears
  // to the lowest points under the eyes (the Frankfurt plane) is square to z, as in a person who
  // looks straight ahead. (The metadata's own axes are tilted against that by about 7 degrees;
  // `load` turns the points.)
  std::vector<cv::Point3f> points;
  // Landmarks of the rigid parts of the face with their fitting weights; weights are positive.
  std::vector<Weight> weights;

  // Reads "geometry_pipeline_metadata_landmarks.binarypb"-style metadata at `path`. Errors when
  // the file is missing, unreadable, or does not hold 468 points and weights of valid landmarks.
  static base::Result<CanonicalFace> load(const std::string& path);
};

}  // namespace plat::face
