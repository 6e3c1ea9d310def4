#include <plat/face/face_analyzer.h>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "face/face_detection_model.h"
#include "face/face_mesh_model.h"

namespace plat::face {

namespace {

// The landmark model sees a square 1.5 times the face, turned upright by the eye line.
constexpr float region_scale = 1.5f;
constexpr float min_presence = 0.5f;
// A crop placed by a mesh gives a mesh that places the next crop a little larger or smaller,
// until the two agree: a face followed from frame to frame is measured in that settled crop, and
// so is a face found afresh. Settled is within this share of the side, in size and position;
// the change shrinks by about half with each step, and each step costs a landmark pass.
constexpr float settled_change = 0.015f;
constexpr int max_settling_steps = 5;
// A followed face is lost, and looked for afresh in the same frame, when its mesh lies less than
// this share inside the picture, or when it no longer looks like itself in the frame before: the
// normalized correlation of small grey crops of its region, each placed by its own frame's mesh,
// falls below `min_likeness`. Through Megamind.avi a followed face keeps a likeness of at least
// 0.87 from frame to frame; across the film's cut, and across cuts between unrelated portraits
// where the old crop still shows something the landmark model takes for a face, it falls to 0.62
// or less.
constexpr double min_share_inside = 0.5;
constexpr int look_side = 24;
constexpr float min_likeness = 0.75f;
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

// True when the mesh's bounds lie mostly inside the picture.
bool mostly_inside(const geo::Rect& bounds, cv::Size picture) {
  const double inside_width = std::min(bounds.max_x(), double(picture.width)) -
                              std::max(bounds.min_x(), 0.0);
  const double inside_height = std::min(bounds.max_y(), double(picture.height)) -
                               std::max(bounds.min_y(), 0.0);
  const double area = bounds.width() * bounds.height();
  return inside_width > 0 && inside_height > 0 &&
         inside_width * inside_height >= min_share_inside * area;
}

// How a face looks in its region: small, grey, for comparing one frame's face with the next.
cv::Mat look_of(const cv::Mat& bgr, const FaceRegion& region) {
  cv::Mat grey;
  cv::cvtColor(crop_of(bgr, region, look_side), grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// The normalized correlation of two looks, -1..1.
float likeness(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat result;
  cv::matchTemplate(a, b, result, cv::TM_CCOEFF_NORMED);
  return result.at<float>(0, 0);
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

// A followed face as the last frame showed it: the region its mesh gave, and how it looked there.
struct FaceAnalyzer::Sighting {
  FaceRegion region;
  cv::Mat look;
};

// The faces `analyze_frame` follows: how the last frame showed them, and where to look for them
// in the next one.
struct FaceAnalyzer::Followed {
  std::vector<Sighting> seen;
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
  std::vector<FaceRegion> regions;
  std::vector<Sighting> seen;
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
    auto settled = settled_region(upright_bgr, *region);
    if (!settled) return settled.error();
    if (*settled) regions.push_back(**settled);
  }
  if (auto measured = measure(upright_bgr, regions, {}, faces); !measured) return measured.error();
  followed_->picture = upright_bgr.size();
  followed_->frames_since_detection = 0;
  return true;
}

base::Result<std::optional<FaceRegion>> FaceAnalyzer::settled_region(const cv::Mat& upright_bgr,
                                                                     FaceRegion region) {
  for (int step = 0; step < max_settling_steps; ++step) {
    auto mesh = models_->mesh->measure(upright_bgr, region);
    if (!mesh) return mesh.error();
    if (mesh->presence < min_presence) return std::optional<FaceRegion>();
    const FaceRegion next = region_of(mesh->points);
    const bool settled = std::abs(next.side - region.side) <= settled_change * region.side &&
                         cv::norm(next.centre - region.centre) <= settled_change * region.side;
    region = next;
    if (settled) break;
  }
  return std::optional<FaceRegion>(region);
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
                                         const std::vector<Sighting>& seen,
                                         std::vector<MeasuredFace>& faces) {
  const double min_width = min_face_size_ * std::min(upright_bgr.cols, upright_bgr.rows);
  for (size_t i = 0; i < regions.size(); ++i) {
    auto mesh = models_->mesh->measure(upright_bgr, regions[i]);
    if (!mesh) return mesh.error();
    if (mesh->presence < min_presence) continue;
    MeasuredFace face;
    face.frame = bounds_of(mesh->points);
    if (face.frame.width() < min_width) continue;
    const FaceRegion now = region_of(mesh->points);
    const bool followed = i < seen.size();
    cv::Mat look = look_of(upright_bgr, now);
    if (followed && (!mostly_inside(face.frame, upright_bgr.size()) ||
                     likeness(look, seen[i].look) < min_likeness))
      continue;
    face.angles = head_angles(mesh->points, models_->canonical);
    face.left_eye_aperture = eye_aperture(mesh->points, Eye::left);
    face.right_eye_aperture = eye_aperture(mesh->points, Eye::right);
    followed_->regions.push_back(followed ? moved_on(seen[i].region, now) : now);
    followed_->seen.push_back({now, std::move(look)});
    face.mesh = std::move(mesh->points);
    faces.push_back(std::move(face));
  }
  return true;
}

}  // namespace plat::face
