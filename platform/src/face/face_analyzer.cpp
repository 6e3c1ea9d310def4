#include <plat/face/face_analyzer.h>

#include <algorithm>
#include <cmath>

#include "face/face_detection_model.h"
#include "face/face_mesh_model.h"

namespace plat::face {

namespace {

// The landmark model sees a square 1.5 times the face, turned upright by the eye line.
constexpr float region_scale = 1.5f;
constexpr float min_presence = 0.5f;
// Outer eye corners of the mesh, the person's right and left.
constexpr int right_eye_corner = 33;
constexpr int left_eye_corner = 263;

// Unit vectors of a region turned by `angle` (counter-clockwise on screen, y down): along the
// eye line and down the face.
cv::Point2f along(float angle) { return {std::cos(angle), -std::sin(angle)}; }
cv::Point2f down(float angle) { return {std::sin(angle), std::cos(angle)}; }

// The region the detection's box and key points give, turned by the eye line.
FaceRegion region_of(const FaceCandidate& face) {
  const cv::Point2f eyes = face.keypoints[left_eye] - face.keypoints[right_eye];
  return {{face.box.x + face.box.width / 2, face.box.y + face.box.height / 2},
          region_scale * std::max(face.box.width, face.box.height),
          float(std::atan2(-eyes.y, eyes.x))};
}

// The region a mesh gives: turned by the line between the outer eye corners, around the mesh's
// bounds in that turn.
FaceRegion region_of(const std::vector<cv::Point3f>& mesh) {
  const cv::Point3f eyes3 = mesh[left_eye_corner] - mesh[right_eye_corner];
  const float angle = float(std::atan2(-eyes3.y, eyes3.x));
  const cv::Point2f u = along(angle), v = down(angle);
  float u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  for (const cv::Point3f& p : mesh) {
    const cv::Point2f q(p.x, p.y);
    u0 = std::min(u0, q.dot(u));
    u1 = std::max(u1, q.dot(u));
    v0 = std::min(v0, q.dot(v));
    v1 = std::max(v1, q.dot(v));
  }
  return {u * ((u0 + u1) / 2) + v * ((v0 + v1) / 2), region_scale * std::max(u1 - u0, v1 - v0),
          angle};
}

// Where a face seen at `before` and then at `now` is looked for next: moved on as far again.
FaceRegion moved_on(const FaceRegion& before, const FaceRegion& now) {
  const float turn = std::remainder(now.angle - before.angle, float(2 * CV_PI));
  return {now.centre + (now.centre - before.centre), now.side, now.angle + turn};
}

// True when the detected face is one of `faces`: its box's centre lies in a face's frame.
bool is_measured(const FaceCandidate& candidate, const std::vector<MeasuredFace>& faces) {
  const geo::Point centre{candidate.box.x + candidate.box.width / 2.0,
                          candidate.box.y + candidate.box.height / 2.0};
  return std::any_of(faces.begin(), faces.end(),
                     [&](const MeasuredFace& face) { return face.frame.contains(centre); });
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
  CanonicalFace canonical;
};

// The faces `analyze_frame` follows: the regions their meshes gave in the last frame, and where
// to look for them in the next one.
struct FaceAnalyzer::Followed {
  std::vector<FaceRegion> seen;
  std::vector<FaceRegion> regions;
  cv::Size picture;
  int frames_since_detection = 0;
};

base::Result<std::unique_ptr<FaceAnalyzer>> FaceAnalyzer::load(const std::string& model_dir,
                                                               double min_face_size) {
  auto detection = FaceDetectionModel::load(model_dir + "/face_detection_short_range.tflite");
  if (!detection) return detection.error();
  auto mesh = FaceMeshModel::load(model_dir + "/face_landmark.tflite");
  if (!mesh) return mesh.error();
  auto canonical = CanonicalFace::load(model_dir + "/geometry_pipeline_metadata_landmarks.binarypb");
  if (!canonical) return canonical.error();
  auto models = std::make_unique<Models>(
      Models{std::move(*detection), std::move(*mesh), std::move(*canonical)});
  return std::unique_ptr<FaceAnalyzer>(new FaceAnalyzer(std::move(models), min_face_size));
}

FaceAnalyzer::FaceAnalyzer(std::unique_ptr<Models> models, double min_face_size)
    : models_(std::move(models)),
      followed_(std::make_unique<Followed>()),
      min_face_size_(min_face_size) {}

FaceAnalyzer::~FaceAnalyzer() = default;

int FaceAnalyzer::detection_passes() const { return models_->detection->passes(); }

void FaceAnalyzer::forget_faces() {
  followed_->regions.clear();
  followed_->seen.clear();
}

base::Result<std::vector<MeasuredFace>> FaceAnalyzer::analyze(const cv::Mat& upright_bgr) {
  forget_faces();
  std::vector<MeasuredFace> faces;
  if (auto found = add_new_faces(upright_bgr, faces); !found) return found.error();
  return faces;
}

base::Result<std::vector<MeasuredFace>> FaceAnalyzer::analyze_frame(const cv::Mat& upright_bgr) {
  Followed& followed = *followed_;
  // Faces are followed only between frames of one size; `measure` follows those it finds again.
  std::vector<FaceRegion> regions, seen;
  if (followed.picture == upright_bgr.size()) {
    regions = std::move(followed.regions);
    seen = std::move(followed.seen);
  }
  forget_faces();
  std::vector<MeasuredFace> faces;
  if (auto measured = measure(upright_bgr, regions, seen, faces); !measured)
    return measured.error();
  const bool detection_due = faces.size() < regions.size() || faces.empty() ||
                             ++followed.frames_since_detection >= frames_between_detections;
  if (detection_due) {
    if (auto found = add_new_faces(upright_bgr, faces); !found) return found.error();
  }
  return faces;
}

base::Result<bool> FaceAnalyzer::add_new_faces(const cv::Mat& upright_bgr,
                                               std::vector<MeasuredFace>& faces) {
  const double min_width = min_face_size_ * std::min(upright_bgr.cols, upright_bgr.rows);
  auto candidates = models_->detection->detect(upright_bgr, min_width);
  if (!candidates) return candidates.error();

  std::vector<FaceRegion> regions;
  for (const FaceCandidate& candidate : *candidates) {
    if (candidate.box.width < min_width || is_measured(candidate, faces)) continue;
    auto region = upright_region(upright_bgr, candidate);
    if (!region) return region.error();
    // The detection places a first crop; the mesh it gives places the crop that is measured.
    auto first = models_->mesh->measure(upright_bgr, *region);
    if (!first) return first.error();
    if (first->presence >= min_presence) regions.push_back(region_of(first->points));
  }
  if (auto measured = measure(upright_bgr, regions, {}, faces); !measured) return measured.error();
  followed_->picture = upright_bgr.size();
  followed_->frames_since_detection = 0;
  return true;
}

base::Result<FaceRegion> FaceAnalyzer::upright_region(const cv::Mat& upright_bgr,
                                                      const FaceCandidate& candidate) {
  // The detection model also finds faces upside down, with key points laid out as if they were
  // upright; it takes an upright face for a face more surely, so the turn it scores higher wins.
  const FaceRegion region = region_of(candidate);
  const int side = FaceDetectionModel::input_side;
  auto as_found = models_->detection->best_score(crop_of(upright_bgr, region, side));
  if (!as_found) return as_found.error();
  auto turned = models_->detection->best_score(crop_of(upright_bgr, region.turned_half(), side));
  if (!turned) return turned.error();
  return *turned > *as_found ? region.turned_half() : region;
}

base::Result<bool> FaceAnalyzer::measure(const cv::Mat& upright_bgr,
                                         const std::vector<FaceRegion>& regions,
                                         const std::vector<FaceRegion>& seen,
                                         std::vector<MeasuredFace>& faces) {
  const double min_width = min_face_size_ * std::min(upright_bgr.cols, upright_bgr.rows);
  for (size_t i = 0; i < regions.size(); ++i) {
    auto mesh = models_->mesh->measure(upright_bgr, regions[i]);
    if (!mesh) return mesh.error();
    if (mesh->presence < min_presence) continue;
    MeasuredFace face;
    face.frame = bounds_of(mesh->points);
    if (face.frame.width() < min_width) continue;
    face.angles = head_angles(mesh->points, models_->canonical);
    face.left_eye_aperture = eye_aperture(mesh->points, Eye::left);
    face.right_eye_aperture = eye_aperture(mesh->points, Eye::right);
    const FaceRegion now = region_of(mesh->points);
    followed_->seen.push_back(now);
    followed_->regions.push_back(i < seen.size() ? moved_on(seen[i], now) : now);
    face.mesh = std::move(mesh->points);
    faces.push_back(std::move(face));
  }
  return true;
}

}  // namespace plat::face
