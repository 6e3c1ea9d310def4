#pragma once
// The face detector's TensorFlow Lite core: finds the faces of an upright picture with the
// short-range face detection model, measures each with the face landmark model and derives head
// angles and eye openness from the mesh (mesh_pose.h).
//
// Not thread-safe: it owns one interpreter per model, each run on one thread. Make it and call it
// from one queue at a time.

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/base/error.h>
#include <plat/face/mesh_pose.h>
#include <plat/geo/rect.h>

namespace plat::face {

struct MeasuredFace {
  geo::Rect frame;  // bounding box of the mesh, upright picture pixels
  HeadAngles angles;
  double left_eye_aperture = 0;
  double right_eye_aperture = 0;
  std::vector<cv::Point3f> mesh;  // 468 points, upright picture pixels
};

class FaceAnalyzer {
 public:
  // Loads "face_detection_short_range.tflite" and "face_landmark.tflite" from `model_dir`.
  // Faces narrower than `min_face_size` times the picture's shorter side are skipped.
  static base::Result<std::unique_ptr<FaceAnalyzer>> load(const std::string& model_dir,
                                                          double min_face_size);
  ~FaceAnalyzer();

  // The faces of an upright 8-bit BGR picture, strongest detection first. The detection model
  // first sees the whole picture, which finds faces down to about a tenth of its longer side;
  // only when that finds none of at least the minimum size, and the picture is oblong, does it
  // also see squares along the longer side, which find faces down to about a tenth of the
  // shorter side. So beside a face the whole-picture pass finds, smaller faces may go unreported.
  // REQUIRES: `upright_bgr` is CV_8UC3 and not empty.
  base::Result<std::vector<MeasuredFace>> analyze(const cv::Mat& upright_bgr);

 private:
  struct Models;
  FaceAnalyzer(std::unique_ptr<Models> models, double min_face_size);

  std::unique_ptr<Models> models_;
  const double min_face_size_;
};

}  // namespace plat::face
