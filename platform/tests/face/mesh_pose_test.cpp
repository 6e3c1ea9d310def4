#include <plat/face/mesh_pose.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>

namespace plat::face {

// Found by GoogleTest through the type's namespace.
void PrintTo(const HeadAngles& a, std::ostream* os) {
  *os << "{pitch " << a.pitch << ", yaw " << a.yaw << ", roll " << a.roll << "}";
}

namespace {

constexpr double radians = CV_PI / 180;

const CanonicalFace& canonical() {
  static const CanonicalFace face = [] {
    auto loaded =
        CanonicalFace::load(std::string(MOLK_MODEL_DIR) + "/geometry_pipeline_metadata_landmarks.binarypb");
    EXPECT_TRUE(loaded.ok()) << loaded.error().description;
    return loaded ? *loaded : CanonicalFace{};
  }();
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

// The canonical face turned by the given angles, as mesh points in a picture (y down, smaller z
// nearer), 12 pixels a centimetre, centred at (300, 200).
std::vector<cv::Point3f> mesh_of(const HeadAngles& a) {
  const cv::Matx33d r = rotation_z(a.roll * radians) * rotation_y(a.yaw * radians) *
                        rotation_x(-a.pitch * radians);
  std::vector<cv::Point3f> mesh;
  for (const cv::Point3f& c : canonical().points) {
    const cv::Vec3d p = r * cv::Vec3d(c.x, c.y, c.z) * 12.0;
    mesh.emplace_back(float(300 + p[0]), float(200 - p[1]), float(-p[2]));
  }
  return mesh;
}

TEST(CanonicalFaceTest, ReadsTheMeshAndWeights) {
  const CanonicalFace& face = canonical();
  ASSERT_EQ(face.points.size(), 468u);
  EXPECT_GE(face.weights.size(), 20u);
  // Looking along +z: the nose tip is the nearest point, the forehead above the chin, the
  // person's left eye corner on the right.
  EXPECT_GT(face.points[1].z, face.points[152].z);
  EXPECT_GT(face.points[10].y, face.points[152].y);
  EXPECT_GT(face.points[263].x, face.points[33].x);
  // Held level, as a person looking straight ahead holds the head: the line from the ears (234,
  // 454) forward to the points under the eyes (230, 450) is square to the up axis.
  for (const auto& [ear, under_eye] : {std::pair{234, 230}, std::pair{454, 450}}) {
    EXPECT_NEAR(face.points[under_eye].y, face.points[ear].y, 1e-3);
    EXPECT_GT(face.points[under_eye].z - face.points[ear].z, 5);
  }
}

TEST(CanonicalFaceTest, MissingOrForeignFilesAreErrors) {
  EXPECT_FALSE(CanonicalFace::load("/nonexistent/geometry.binarypb").ok());
  auto foreign = CanonicalFace::load(std::string(MOLK_MODEL_DIR) + "/face_landmark.tflite");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().domain, "plat.face");
}

class HeadAnglesTest : public ::testing::TestWithParam<HeadAngles> {};

TEST_P(HeadAnglesTest, RecoversTheTurnOfTheCanonicalFace) {
  const HeadAngles wanted = GetParam();
  const HeadAngles got = head_angles(mesh_of(wanted), canonical());
  EXPECT_NEAR(got.pitch, wanted.pitch, 1e-3);
  EXPECT_NEAR(got.yaw, wanted.yaw, 1e-3);
  EXPECT_NEAR(std::remainder(got.roll - wanted.roll, 360.0), 0, 1e-3);
}

// {pitch, yaw, roll}: positive pitch turns the face up, positive yaw towards the right of the
// picture, positive roll tilts it counter-clockwise on screen; an upside-down face rolls by 180.
INSTANTIATE_TEST_SUITE_P(Turns, HeadAnglesTest,
                         ::testing::Values(HeadAngles{0, 0, 0}, HeadAngles{15, 0, 0},
                                           HeadAngles{-15, 0, 0}, HeadAngles{0, 25, 0},
                                           HeadAngles{0, -25, 0}, HeadAngles{0, 0, 30},
                                           HeadAngles{0, 0, -30}, HeadAngles{-12, 28, -35},
                                           HeadAngles{18, -33, 60}, HeadAngles{0, 0, 180},
                                           HeadAngles{10, -15, -170}));

TEST(HeadAnglesTest, SignsSeenInThePicture) {
  const auto straight = mesh_of({});
  // Turned up: the forehead recedes and the chin comes nearer (mesh z grows with distance).
  const auto up = mesh_of({20, 0, 0});
  EXPECT_GT(up[10].z - up[152].z, straight[10].z - straight[152].z);
  // Turned to the right of the picture: the right cheek edge (person's right, picture left)
  // comes nearer than the left one.
  const auto right = mesh_of({0, 20, 0});
  EXPECT_LT(right[234].z, right[454].z);
  // Tilted counter-clockwise on screen: the person's left eye (picture right) rises.
  const auto ccw = mesh_of({0, 0, 20});
  EXPECT_LT(ccw[263].y, ccw[33].y);
}

// The aperture is a shape measure: the turn of the head, its size and a mirror change nothing,
// and closing the lids towards the line between the corners shrinks it in proportion.
TEST(EyeTest, ApertureIsTheEyeShapeWhateverTheTurn) {
  const auto straight = mesh_of({});
  const double left = eye_aperture(straight, Eye::left);
  const double right = eye_aperture(straight, Eye::right);
  EXPECT_GT(left, 0.1);
  EXPECT_NEAR(left, right, 0.01);
  const auto turned = mesh_of({-12, 28, -35});
  EXPECT_NEAR(eye_aperture(turned, Eye::left), left, 1e-4);
  EXPECT_NEAR(eye_aperture(turned, Eye::right), right, 1e-4);

  // The left eye's contour, its lids drawn towards the line between its corners (263, 362).
  const int left_contour[] = {263, 466, 388, 387, 386, 385, 384, 398,
                              362, 382, 381, 380, 374, 373, 390, 249};
  const cv::Vec3d c0(straight[263].x, straight[263].y, straight[263].z);
  const cv::Vec3d c1(straight[362].x, straight[362].y, straight[362].z);
  const cv::Vec3d line = (c1 - c0) / cv::norm(c1 - c0);
  for (double opening : {1.0, 0.5, 0.0}) {
    auto squeezed = straight;
    for (int i : left_contour) {
      const cv::Vec3d p(squeezed[i].x, squeezed[i].y, squeezed[i].z);
      const cv::Vec3d on_line = c0 + (p - c0).dot(line) * line;
      const cv::Vec3d q = on_line + opening * (p - on_line);
      squeezed[i] = cv::Point3f(float(q[0]), float(q[1]), float(q[2]));
    }
    EXPECT_NEAR(eye_aperture(squeezed, Eye::left) / left, opening, 0.05) << opening;
  }
}

TEST(EyeTest, OpenProbabilityCalibration) {
  const double a = half_open_aperture, s = aperture_step;
  const std::pair<double, double> cases[] = {
      {a - s / 2, 0.1}, {a, 0.5}, {a + s / 2, 0.9}, {0.0, 0.0}, {0.35, 1.0}};
  for (const auto& [aperture, probability] : cases)
    EXPECT_NEAR(eye_open_probability(aperture), probability, 1e-3) << aperture;
}

}  // namespace
}  // namespace plat::face
