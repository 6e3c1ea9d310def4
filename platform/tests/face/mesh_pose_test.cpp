#include <plat/face/mesh_pose.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>

namespace plat::face {

// Found by GoogleTest through the type's namespace.
void PrintTo(const HeadAngles& a, std::ostream* os) {
  *os << "{pitch " << a.pitch << ", yaw " << a.yaw << ", roll " << a.roll << "}";
}

namespace {

constexpr double radians = CV_PI / 180;

// A made-up face in camera axes (x right, y up, z towards the viewer) holding the mesh points
// the measures read. Looking straight into the camera: its chin-to-forehead line leans towards
// the camera by the calibrated lean. Eyes 30 wide, lids `opening` apart.
std::map<int, cv::Vec3d> straight_face(double opening = 9) {
  const double forehead_z = 180 * std::tan(chin_forehead_lean * radians);
  std::map<int, cv::Vec3d> face = {
      {33, {-45, 0, 0}},   {133, {-15, 0, 0}},  {362, {15, 0, 0}},   {263, {45, 0, 0}},
      {61, {-25, -60, 5}}, {291, {25, -60, 5}}, {234, {-70, -10, -40}}, {454, {70, -10, -40}},
      {152, {0, -100, 0}}, {10, {0, 80, forehead_z}},
  };
  const double h = opening / 2;
  // Right eye lids (upper, lower) over x = -40, -30, -20; left eye over x = 40, 30, 20.
  const int lids[][3] = {{160, 144, -40}, {159, 145, -30}, {158, 153, -20},
                         {387, 373, 40},  {386, 374, 30},  {385, 380, 20}};
  for (const auto& l : lids) {
    face[l[0]] = {double(l[2]), h, 0};
    face[l[1]] = {double(l[2]), -h, 0};
  }
  return face;
}

cv::Matx33d rotation_x(double t) {
  return {1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)};
}
cv::Matx33d rotation_y(double t) {
  return {std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)};
}
cv::Matx33d rotation_z(double t) {
  return {std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1};
}

// The face turned by the given angles, as mesh points in a picture (y down, smaller z nearer),
// centred at (300, 200).
std::vector<cv::Point3f> mesh_of(const std::map<int, cv::Vec3d>& face, const HeadAngles& a) {
  const cv::Matx33d r = rotation_z(a.roll * radians) * rotation_y(a.yaw * radians) *
                        rotation_x(-a.pitch * radians);
  std::vector<cv::Point3f> mesh(468);
  for (const auto& [index, point] : face) {
    const cv::Vec3d p = r * point;
    mesh[index] = cv::Point3f(float(300 + p[0]), float(200 - p[1]), float(-p[2]));
  }
  return mesh;
}

class HeadAnglesTest : public ::testing::TestWithParam<HeadAngles> {};

TEST_P(HeadAnglesTest, RecoversTheTurnOfARigidFace) {
  const HeadAngles wanted = GetParam();
  const HeadAngles got = head_angles(mesh_of(straight_face(), wanted));
  EXPECT_NEAR(got.pitch, wanted.pitch, 1e-3);
  EXPECT_NEAR(got.yaw, wanted.yaw, 1e-3);
  EXPECT_NEAR(got.roll, wanted.roll, 1e-3);
}

// {pitch, yaw, roll}: positive pitch turns the face up, positive yaw towards the right of the
// picture, positive roll tilts it counter-clockwise on screen.
INSTANTIATE_TEST_SUITE_P(Turns, HeadAnglesTest,
                         ::testing::Values(HeadAngles{0, 0, 0}, HeadAngles{15, 0, 0},
                                           HeadAngles{-15, 0, 0}, HeadAngles{0, 25, 0},
                                           HeadAngles{0, -25, 0}, HeadAngles{0, 0, 30},
                                           HeadAngles{0, 0, -30}, HeadAngles{-12, 28, -35},
                                           HeadAngles{18, -33, 60}));

TEST(HeadAnglesTest, SignsSeenInThePicture) {
  const auto face = straight_face();
  const auto straight = mesh_of(face, {});
  // Turned up: the forehead recedes and the chin comes nearer (mesh z grows with distance).
  const auto up = mesh_of(face, {20, 0, 0});
  EXPECT_GT(up[10].z - up[152].z, straight[10].z - straight[152].z);
  // Turned to the right of the picture: the right cheek edge (person's right, picture left)
  // comes nearer than the left one.
  const auto right = mesh_of(face, {0, 20, 0});
  EXPECT_LT(right[234].z, right[454].z);
  // Tilted counter-clockwise on screen: the person's left eye (picture right) rises.
  const auto ccw = mesh_of(face, {0, 0, 20});
  EXPECT_LT(ccw[263].y, ccw[33].y);
}

TEST(EyeTest, ApertureIsLidOpeningOverEyeWidth) {
  for (double opening : {0.0, 3.0, 9.0}) {
    const auto mesh = mesh_of(straight_face(opening), {10, -20, 30});
    EXPECT_NEAR(eye_aperture(mesh, Eye::left), opening / 30, 1e-6);
    EXPECT_NEAR(eye_aperture(mesh, Eye::right), opening / 30, 1e-6);
  }
}

TEST(EyeTest, OpenProbabilityCalibration) {
  const std::pair<double, double> cases[] = {
      {0.0, 0.0}, {0.18, 0.0}, {0.20, 0.2}, {0.23, 0.5}, {0.28, 1.0}, {0.40, 1.0}};
  for (const auto& [aperture, probability] : cases)
    EXPECT_NEAR(eye_open_probability(aperture), probability, 1e-9) << aperture;
}

}  // namespace
}  // namespace plat::face
