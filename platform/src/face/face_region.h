#pragma once
// A square region of a picture around a face, turned upright by the face's eye line, and the
// crop the face models read from it. Free functions; safe from any thread.

#include <opencv2/core.hpp>

namespace plat::face {

// A square region of the picture, turned by `angle` (radians, counter-clockwise on screen).
struct FaceRegion {
  cv::Point2f centre;
  float side = 0;
  float angle = 0;

  // The same region turned by half a turn more.
  FaceRegion turned_half() const;
};

// The region cut from the 8-bit BGR picture, turned upright and scaled to `side` pixels, black
// outside the picture. `to_crop`, when given, receives the map from picture to crop pixels.
cv::Mat crop_of(const cv::Mat& bgr, const FaceRegion& region, int side,
                cv::Matx23d* to_crop = nullptr);

}  // namespace plat::face
