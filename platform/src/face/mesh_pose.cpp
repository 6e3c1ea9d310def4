#include <plat/face/mesh_pose.h>

#include <algorithm>
#include <cmath>

namespace plat::face {

namespace {

// Mesh point numbers of the face landmark model.
constexpr int forehead_top = 10;
constexpr int chin = 152;
// Pairs from the person's right to their left.
constexpr int across_pairs[][2] = {{33, 263}, {133, 362}, {61, 291}, {234, 454}};

struct EyePoints {
  int corner_a, corner_b;
  int lids[3][2];  // upper, lower: outer third, middle, inner third
};
constexpr EyePoints right_eye_points{33, 133, {{160, 144}, {159, 145}, {158, 153}}};
constexpr EyePoints left_eye_points{263, 362, {{387, 373}, {386, 374}, {385, 380}}};

constexpr double degrees = 180.0 / CV_PI;

// Camera axes: x right, y up, z towards the viewer.
cv::Vec3d camera(const cv::Point3f& p) { return {p.x, -p.y, -p.z}; }

cv::Vec3d unit(const cv::Vec3d& v) {
  const double n = cv::norm(v);
  return n > 0 ? v / n : v;
}

double distance(const cv::Point3f& a, const cv::Point3f& b) { return cv::norm(a - b); }

}  // namespace

HeadAngles head_angles(const std::vector<cv::Point3f>& mesh) {
  cv::Vec3d across(0, 0, 0);
  for (const auto& pair : across_pairs)
    across += unit(camera(mesh[pair[1]]) - camera(mesh[pair[0]]));
  across = unit(across);
  cv::Vec3d up = camera(mesh[forehead_top]) - camera(mesh[chin]);
  up = unit(up - up.dot(across) * across);
  const cv::Vec3d forward = across.cross(up);

  // Roll is the on-screen tilt of the across axis; undoing it leaves the turn out of the screen.
  HeadAngles angles;
  const double roll = std::atan2(across[1], across[0]);
  const double c = std::cos(roll), s = std::sin(roll);
  const cv::Vec3d level(c * forward[0] + s * forward[1], -s * forward[0] + c * forward[1],
                        forward[2]);
  angles.roll = roll * degrees;
  angles.yaw = std::atan2(level[0], level[2]) * degrees;
  angles.pitch = std::asin(std::clamp(level[1], -1.0, 1.0)) * degrees + chin_forehead_lean;
  return angles;
}

double eye_aperture(const std::vector<cv::Point3f>& mesh, Eye eye) {
  const EyePoints& e = eye == Eye::left ? left_eye_points : right_eye_points;
  const double width = distance(mesh[e.corner_a], mesh[e.corner_b]);
  if (width <= 0) return 0;
  double lids = 0;
  for (const auto& pair : e.lids) lids += distance(mesh[pair[0]], mesh[pair[1]]);
  return lids / 3 / width;
}

double eye_open_probability(double aperture) {
  return std::clamp((aperture - closed_aperture) / (open_aperture - closed_aperture), 0.0, 1.0);
}

}  // namespace plat::face
