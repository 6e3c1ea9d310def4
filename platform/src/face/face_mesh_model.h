#pragma once
// The face landmark model: 468 points (x, y, z) of a face in a square crop around it, turned
// upright by the eye line, and a face-presence score. Not thread-safe: one queue at a time.

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "face/face_region.h"
#include "face/tflite_model.h"

namespace plat::face {

struct FaceMesh {
  // Picture pixels; z is depth in the same scale as x, smaller values nearer the camera.
  std::vector<cv::Point3f> points;
  float presence = 0;  // 0..1
};

class FaceMeshModel {
 public:
  static constexpr int point_count = 468;

  static base::Result<std::unique_ptr<FaceMeshModel>> load(const std::string& path);

  // The mesh of the face inside `region` of the 8-bit BGR picture, in picture coordinates.
  base::Result<FaceMesh> measure(const cv::Mat& bgr, const FaceRegion& region);

 private:
  explicit FaceMeshModel(std::unique_ptr<TfLiteModelRunner> runner);

  std::unique_ptr<TfLiteModelRunner> runner_;
};

}  // namespace plat::face
