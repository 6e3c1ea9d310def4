#include <plat/face/face_analyzer.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "pictures.h"

namespace plat::face {
namespace {

std::unique_ptr<FaceAnalyzer> load(double min_face_size = 0.1) {
  auto analyzer = FaceAnalyzer::load(MOLK_MODEL_DIR, min_face_size);
  EXPECT_TRUE(analyzer.ok()) << analyzer.error().description;
  return analyzer ? std::move(*analyzer) : nullptr;
}

std::vector<MeasuredFace> faces_in(FaceAnalyzer& analyzer, const cv::Mat& picture) {
  auto faces = analyzer.analyze(picture);
  EXPECT_TRUE(faces.ok()) << faces.error().description;
  return faces ? *faces : std::vector<MeasuredFace>{};
}

bool frame_holds(const geo::Rect& frame, cv::Point2d point) {
  return frame.contains(geo::Point{point.x, point.y});
}

struct PortraitCase {
  std::string path;
  size_t faces;
};

class PortraitTest : public ::testing::TestWithParam<PortraitCase> {};

// Every face of these real portraits is found, looks into the camera within the limits the
// library accepts (20 degrees) and has both eyes open.
TEST_P(PortraitTest, FindsEveryFaceLookingAheadWithOpenEyes) {
  auto analyzer = load();
  const cv::Mat picture = pictures::read(GetParam().path);
  const auto faces = faces_in(*analyzer, picture);
  ASSERT_EQ(faces.size(), GetParam().faces);
  for (const MeasuredFace& f : faces) {
    EXPECT_EQ(f.mesh.size(), 468u);
    EXPECT_LE(std::abs(f.angles.pitch), 20);
    EXPECT_LE(std::abs(f.angles.roll), 20);
    EXPECT_GE(eye_open_probability(f.left_eye_aperture), 0.2);
    EXPECT_GE(eye_open_probability(f.right_eye_aperture), 0.2);
    // The frame holds the eyes, the nose tip and the chin.
    for (int point : {33, 263, 1, 152})
      EXPECT_TRUE(frame_holds(f.frame, {f.mesh[point].x, f.mesh[point].y})) << point;
  }
}

INSTANTIATE_TEST_SUITE_P(RealPictures, PortraitTest,
                         ::testing::Values(PortraitCase{pictures::astronaut, 1},
                                           PortraitCase{pictures::webcam_portrait, 1},
                                           PortraitCase{pictures::four_faces, 4}),
                         [](const ::testing::TestParamInfo<PortraitCase>& info) {
                           const std::string& p = info.param.path;
                           std::string name = p.substr(p.rfind('/') + 1);
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(FaceAnalyzerTest, AstronautFrameAndAngles) {
  auto analyzer = load();
  const auto faces = faces_in(*analyzer, pictures::read(pictures::astronaut));
  ASSERT_EQ(faces.size(), 1u);
  const MeasuredFace& f = faces[0];
  // The face spans about x 180..271, y 72..176 of the 512 x 512 picture.
  EXPECT_NEAR(f.frame.mid_x(), 225, 6);
  EXPECT_NEAR(f.frame.mid_y(), 124, 6);
  EXPECT_NEAR(f.frame.width(), 92, 8);
  EXPECT_NEAR(f.frame.height(), 104, 8);
  // She faces the camera, head tilted slightly clockwise on screen.
  EXPECT_NEAR(f.angles.yaw, 0, 5);
  EXPECT_NEAR(f.angles.roll, -4, 3);
  // Her left eye appears on the right of the picture.
  EXPECT_GT(f.mesh[263].x, f.mesh[33].x);
}

TEST(FaceAnalyzerTest, YawSignFollowsTheSideTheFaceTurnsTo) {
  // Lena turns her face towards the right side of the picture; the mirrored picture turns it
  // towards the left and tilts the head the other way.
  auto analyzer = load();
  const cv::Mat picture = pictures::read(pictures::lena);
  cv::Mat mirrored;
  cv::flip(picture, mirrored, 1);
  const auto faces = faces_in(*analyzer, picture);
  const auto mirrored_faces = faces_in(*analyzer, mirrored);
  ASSERT_EQ(faces.size(), 1u);
  ASSERT_EQ(mirrored_faces.size(), 1u);
  EXPECT_GT(faces[0].angles.yaw, 15);
  EXPECT_NEAR(mirrored_faces[0].angles.yaw, -faces[0].angles.yaw, 3);
  EXPECT_NEAR(mirrored_faces[0].angles.roll, -faces[0].angles.roll, 2);
  EXPECT_NEAR(mirrored_faces[0].angles.pitch, faces[0].angles.pitch, 3);
}

class RollTest : public ::testing::TestWithParam<double> {};

// Turning the picture counter-clockwise by t turns the head by t: roll follows, yaw and pitch
// stay.
TEST_P(RollTest, RollFollowsAPictureTurn) {
  auto analyzer = load();
  const cv::Mat picture = pictures::read(pictures::astronaut);
  const auto upright = faces_in(*analyzer, picture);
  const auto turned = faces_in(*analyzer, pictures::rotated(picture, GetParam()));
  ASSERT_EQ(upright.size(), 1u);
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_NEAR(turned[0].angles.roll - upright[0].angles.roll, GetParam(), 3);
  EXPECT_NEAR(turned[0].angles.yaw, upright[0].angles.yaw, 3);
  EXPECT_NEAR(turned[0].angles.pitch, upright[0].angles.pitch, 3);
}

INSTANTIATE_TEST_SUITE_P(Turns, RollTest, ::testing::Values(-30.0, -15.0, 15.0, 30.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           const int degrees = int(info.param);
                           return (degrees < 0 ? "clockwise" : "counter_clockwise") +
                                  std::to_string(std::abs(degrees));
                         });

// The astronaut enlarged by 1.25, blurred and placed in a 1280 x 720 frame at (600, 40), where
// her face is 0.16 of the frame's height: the frame moves and scales with her face.
TEST(FaceAnalyzerTest, FrameFollowsAShiftedScaledBlurredFace) {
  auto analyzer = load();
  const cv::Mat picture = pictures::read(pictures::astronaut);
  const auto original = faces_in(*analyzer, picture);
  ASSERT_EQ(original.size(), 1u);

  cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(90, 110, 120));
  cv::Mat larger;
  cv::resize(picture, larger, {}, 1.25, 1.25, cv::INTER_LINEAR);
  cv::GaussianBlur(larger, larger, {0, 0}, 1.5);
  larger.copyTo(frame(cv::Rect(600, 40, larger.cols, larger.rows)));

  const auto moved = faces_in(*analyzer, frame);
  ASSERT_EQ(moved.size(), 1u);
  const geo::Rect& a = original[0].frame;
  const geo::Rect& b = moved[0].frame;
  EXPECT_NEAR(b.mid_x(), 600 + a.mid_x() * 1.25, 4);
  EXPECT_NEAR(b.mid_y(), 40 + a.mid_y() * 1.25, 4);
  EXPECT_NEAR(b.width(), a.width() * 1.25, 6);
  EXPECT_GE(eye_open_probability(moved[0].left_eye_aperture), 0.2);
  EXPECT_GE(eye_open_probability(moved[0].right_eye_aperture), 0.2);
}

struct SmallFaceCase {
  std::string name;
  cv::Size frame;
  cv::Point at;
};

// The astronaut's face at 0.12 of the frame's shorter side, too small for the whole-frame pass,
// alone in a wide and in a tall frame: at either end of the long side and in the middle, where
// the small-face passes overlap.
TEST(FaceAnalyzerTest, SmallFaceAloneIsFoundAnywhereAlongTheLongSide) {
  auto analyzer = load();
  const cv::Mat picture = pictures::read(pictures::astronaut);
  const auto original = faces_in(*analyzer, picture);
  ASSERT_EQ(original.size(), 1u);
  const double scale = 0.12 * 720 / original[0].frame.width();
  cv::Mat smaller;
  cv::resize(picture, smaller, {}, scale, scale, cv::INTER_AREA);
  const int room = 1280 - smaller.cols;
  const SmallFaceCase cases[] = {
      {"wide, left end", {1280, 720}, {0, 100}},
      {"wide, middle", {1280, 720}, {room / 2, 100}},
      {"wide, right end", {1280, 720}, {room, 100}},
      {"tall, top", {720, 1280}, {100, 0}},
      {"tall, middle", {720, 1280}, {100, room / 2}},
      {"tall, bottom", {720, 1280}, {100, room}},
  };
  for (const SmallFaceCase& c : cases) {
    cv::Mat frame(c.frame, CV_8UC3, cv::Scalar(90, 110, 120));
    smaller.copyTo(frame(cv::Rect(c.at, smaller.size())));
    const auto found = faces_in(*analyzer, frame);
    ASSERT_EQ(found.size(), 1u) << c.name;
    const geo::Rect& a = original[0].frame;
    EXPECT_NEAR(found[0].frame.mid_x(), c.at.x + a.mid_x() * scale, 4) << c.name;
    EXPECT_NEAR(found[0].frame.mid_y(), c.at.y + a.mid_y() * scale, 4) << c.name;
    EXPECT_NEAR(found[0].frame.width(), 0.12 * 720, 6) << c.name;
  }
}

struct NoFaceCase {
  std::string name;
  cv::Mat picture;
};

// Pictures without a face: the astronaut's body below her chin, and a flat grey frame.
TEST(FaceAnalyzerTest, NoFaceWhereThereIsNone) {
  auto analyzer = load();
  const cv::Mat astronaut = pictures::read(pictures::astronaut);
  const NoFaceCase cases[] = {
      {"body without the face", astronaut(cv::Rect(0, 200, 512, 312)).clone()},
      {"flat grey", cv::Mat(720, 1280, CV_8UC3, cv::Scalar::all(128))},
  };
  for (const NoFaceCase& c : cases) EXPECT_TRUE(faces_in(*analyzer, c.picture).empty()) << c.name;
}

// Her face is 0.18 of the picture's side: kept at the minimum size 0.1, skipped at 0.25.
TEST(FaceAnalyzerTest, MinimumFaceSize) {
  const cv::Mat astronaut = pictures::read(pictures::astronaut);
  EXPECT_EQ(faces_in(*load(0.1), astronaut).size(), 1u);
  EXPECT_TRUE(faces_in(*load(0.25), astronaut).empty());
}

// A frame of a film scene in which the character shuts both eyes, and one with his eyes open.
TEST(FaceAnalyzerTest, ShutEyesReadAsClosed) {
  auto analyzer = load();
  const auto shut = faces_in(*analyzer, pictures::read(pictures::eyes_shut));
  ASSERT_EQ(shut.size(), 1u);
  EXPECT_LT(eye_open_probability(shut[0].left_eye_aperture), 0.2);
  EXPECT_LT(eye_open_probability(shut[0].right_eye_aperture), 0.2);

  const auto open = faces_in(*analyzer, pictures::read(pictures::eyes_open));
  ASSERT_EQ(open.size(), 1u);
  EXPECT_GE(eye_open_probability(open[0].left_eye_aperture), 0.2);
  EXPECT_GE(eye_open_probability(open[0].right_eye_aperture), 0.2);
}

TEST(FaceAnalyzerTest, MissingModelsAreAnError) {
  auto analyzer = FaceAnalyzer::load("/nonexistent", 0.1);
  ASSERT_FALSE(analyzer.ok());
  EXPECT_EQ(analyzer.error().domain, "plat.face");
  EXPECT_NE(analyzer.error().description.find("face_detection_short_range.tflite"),
            std::string::npos);
}

}  // namespace
}  // namespace plat::face
