#include <plat/face/mesh_pose.h>

#include <algorithm>
#include <cmath>

namespace plat::face {

namespace {

// The eye contours of the mesh, in order around each eye: from one corner along the upper lid
// to the other corner, then back along the lower lid.
constexpr int right_eye_contour[] = {33,  246, 161, 160, 159, 158, 157, 173,
                                     133, 155, 154, 153, 145, 144, 163, 7};
constexpr int left_eye_contour[] = {263, 466, 388, 387, 386, 385, 384, 398,
                                    362, 382, 381, 380, 374, 373, 390, 249};
constexpr size_t corner_b = 8;  // index of the second corner in a contour

constexpr double degrees = 180.0 / CV_PI;

// Camera axes: x right, y up, z towards the viewer.
cv::Vec3d camera(const cv::Point3f& p) { return {p.x, -p.y, -p.z}; }
cv::Vec3d vec(const cv::Point3f& p) { return {p.x, p.y, p.z}; }

}  // namespace

cv::Matx33d head_rotation(const std::vector<cv::Point3f>& mesh, const CanonicalFace& canonical) {
  double total = 0;
  cv::Vec3d seen_mean, model_mean;
  for (const auto& w : canonical.weights) {
    total += w.weight;
    seen_mean += w.weight * camera(mesh[w.landmark]);
    model_mean += w.weight * vec(canonical.points[w.landmark]);
  }
  seen_mean /= total;
  model_mean /= total;
  cv::Matx33d covariance = cv::Matx33d::zeros();
  for (const auto& w : canonical.weights) {
    const cv::Vec3d seen = camera(mesh[w.landmark]) - seen_mean;
    const cv::Vec3d model = vec(canonical.points[w.landmark]) - model_mean;
    covariance += w.weight * seen * model.t();
  }
  cv::Matx33d u, vt;
  cv::Matx31d s;
  cv::SVD::compute(covariance, s, u, vt);
  // A reflection is no turn: flip the weakest axis instead.
  const double handedness = cv::determinant(u * vt) < 0 ? -1 : 1;
  return u * cv::Matx33d::diag({1, 1, handedness}) * vt;
}

HeadAngles head_angles(const cv::Matx33d& rotation) {
  const cv::Vec3d across(rotation(0, 0), rotation(1, 0), rotation(2, 0));
  const cv::Vec3d forward(rotation(0, 2), rotation(1, 2), rotation(2, 2));
  // Roll is the on-screen tilt of the across axis; undoing it leaves the turn out of the screen.
  const double roll = std::atan2(across[1], across[0]);
  const double c = std::cos(roll), s = std::sin(roll);
  const cv::Vec3d level(c * forward[0] + s * forward[1], -s * forward[0] + c * forward[1],
                        forward[2]);
  HeadAngles angles;
  angles.roll = roll * degrees;
  angles.yaw = std::atan2(level[0], level[2]) * degrees;
  angles.pitch = std::asin(std::clamp(level[1], -1.0, 1.0)) * degrees;
  return angles;
}

HeadAngles head_angles(const std::vector<cv::Point3f>& mesh, const CanonicalFace& canonical) {
  return head_angles(head_rotation(mesh, canonical));
}

double eye_aperture(const std::vector<cv::Point3f>& mesh, Eye eye) {
  const auto& contour = eye == Eye::left ? left_eye_contour : right_eye_contour;
  const size_t n = std::size(contour);
  const cv::Vec3d origin = vec(mesh[contour[0]]);
  cv::Vec3d twice_area;
  for (size_t i = 0; i < n; ++i)
    twice_area += (vec(mesh[contour[i]]) - origin).cross(vec(mesh[contour[(i + 1) % n]]) - origin);
  const double width = cv::norm(vec(mesh[contour[corner_b]]) - origin);
  if (width <= 0) return 0;
  return cv::norm(twice_area) / 2 / (width * width);
}

double eye_open_probability(double aperture) {
  // 0.1 and 0.9 lie ln(9) steepnesses either side of the middle.
  const double steepness = aperture_step / (2 * std::log(9.0));
  return 1 / (1 + std::exp(-(aperture - half_open_aperture) / steepness));
}

}  // namespace plat::face
