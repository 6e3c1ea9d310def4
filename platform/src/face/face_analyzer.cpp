#include <plat/face/face_analyzer.h>

#include <algorithm>
#include <cmath>

#include "face/face_detection_model.h"
#include "face/face_mesh_model.h"

namespace plat::face {

namespace {

// The landmark model sees a square 1.5 times the detected box, turned upright by the eye line.
constexpr float region_scale = 1.5f;
constexpr float min_presence = 0.5f;

FaceRegion region_of(const FaceCandidate& face) {
  const cv::Point2f eyes = face.keypoints[left_eye] - face.keypoints[right_eye];
  return {{face.box.x + face.box.width / 2, face.box.y + face.box.height / 2},
          region_scale * std::max(face.box.width, face.box.height),
          float(std::atan2(-eyes.y, eyes.x))};
}

geo::Rect bounds_of(const std::vector<cv::Point3f>& mesh) {
  float x0 = mesh[0].x, x1 = x0, y0 = mesh[0].y, y1 = y0;
  for (const cv::Point3f& p : mesh) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

struct FaceAnalyzer::Models {
  std::unique_ptr<FaceDetectionModel> detection;
  std::unique_ptr<FaceMeshModel> mesh;
};

base::Result<std::unique_ptr<FaceAnalyzer>> FaceAnalyzer::load(const std::string& model_dir,
                                                               double min_face_size) {
  auto detection = FaceDetectionModel::load(model_dir + "/face_detection_short_range.tflite");
  if (!detection) return detection.error();
  auto mesh = FaceMeshModel::load(model_dir + "/face_landmark.tflite");
  if (!mesh) return mesh.error();
  auto models = std::make_unique<Models>(Models{std::move(*detection), std::move(*mesh)});
  return std::unique_ptr<FaceAnalyzer>(new FaceAnalyzer(std::move(models), min_face_size));
}

FaceAnalyzer::FaceAnalyzer(std::unique_ptr<Models> models, double min_face_size)
    : models_(std::move(models)), min_face_size_(min_face_size) {}

FaceAnalyzer::~FaceAnalyzer() = default;

base::Result<std::vector<MeasuredFace>> FaceAnalyzer::analyze(const cv::Mat& upright_bgr) {
  const double min_width = min_face_size_ * std::min(upright_bgr.cols, upright_bgr.rows);
  auto candidates = models_->detection->detect(upright_bgr, min_width);
  if (!candidates) return candidates.error();

  std::vector<MeasuredFace> faces;
  for (const FaceCandidate& candidate : *candidates) {
    if (candidate.box.width < min_width) continue;
    auto mesh = models_->mesh->measure(upright_bgr, region_of(candidate));
    if (!mesh) return mesh.error();
    if (mesh->presence < min_presence) continue;
    MeasuredFace face;
    face.frame = bounds_of(mesh->points);
    face.angles = head_angles(mesh->points);
    face.left_eye_aperture = eye_aperture(mesh->points, Eye::left);
    face.right_eye_aperture = eye_aperture(mesh->points, Eye::right);
    face.mesh = std::move(mesh->points);
    faces.push_back(std::move(face));
  }
  return faces;
}

}  // namespace plat::face
