#include <plat/face/face_analyzer.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "analyzer.h"
#include "pictures.h"

namespace plat::face {
namespace {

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

// Every face of these real portraits is found, looks into the camera (pitch within 10 degrees of
// level, roll within the 20 the library accepts) and has both eyes open.
TEST_P(PortraitTest, FindsEveryFaceLookingAheadWithOpenEyes) {
  auto analyzer = load_analyzer();
  const cv::Mat picture = pictures::read(GetParam().path);
  const auto faces = faces_in(*analyzer, picture);
  ASSERT_EQ(faces.size(), GetParam().faces);
  for (const MeasuredFace& f : faces) {
    EXPECT_EQ(f.mesh.size(), 468u);
    EXPECT_LE(std::abs(f.angles.pitch), 10);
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
  auto analyzer = load_analyzer();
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
  auto analyzer = load_analyzer();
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
  auto analyzer = load_analyzer();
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
  auto analyzer = load_analyzer();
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
  auto analyzer = load_analyzer();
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
  auto analyzer = load_analyzer();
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
  EXPECT_EQ(faces_in(*load_analyzer(0.1), astronaut).size(), 1u);
  EXPECT_TRUE(faces_in(*load_analyzer(0.25), astronaut).empty());
}

struct LabelledFrame {
  std::string name;
  cv::Mat picture;
  double pitch, yaw, roll;  // degrees, each within the tolerance below
  Eyes eyes;
};

constexpr double pitch_tolerance = 7;
constexpr double yaw_tolerance = 6;
constexpr double roll_tolerance = 6;

cv::Mat turned_half(const cv::Mat& picture) {
  cv::Mat out;
  cv::rotate(picture, out, cv::ROTATE_180);
  return out;
}

// Real frames, labelled by eye: head angles (a face looking into the camera has pitch 0; a bowed
// head reads negative, a raised chin positive), open or shut eyes, and the orientation (a picture
// given upside down reads a roll near 180 degrees). Open eyes read at least 0.8, shut ones at most
// 0.1.
TEST(FaceAnalyzerTest, LabelledFrames) {
  auto analyzer = load_analyzer();
  const cv::Mat astronaut = pictures::read(pictures::astronaut);
  const cv::Mat shut = pictures::read(pictures::eyes_shut);
  const LabelledFrame frames[] = {
      {"astronaut, looking into the camera", astronaut, 0, -1, -3, Eyes::open},
      // A webcam above the screen: looking into it from a little below, the head bowed a little.
      {"webcam portrait, looking into the camera", pictures::read(pictures::webcam_portrait), -3,
       0, 9, Eyes::open},
      {"Lena, head bowed a little, turned to the right", pictures::read(pictures::lena), -10, 24,
       -1, Eyes::open},
      {"film, looking into the camera, eyes open", pictures::read(pictures::eyes_open), 0, -2, -2,
       Eyes::open},
      {"film, looking into the camera, eyes shut", shut, 0, -11, -1, Eyes::shut},
      {"film, head bowed, turned to the right", pictures::read(pictures::head_bowed), -20, 27, -3,
       Eyes::open},
      {"film, chin raised", pictures::read(pictures::head_raised), 16, -17, 9, Eyes::open},
      {"astronaut upside down", turned_half(astronaut), 0, -1, 177, Eyes::open},
      {"film, eyes shut, upside down", turned_half(shut), 0, -11, 179, Eyes::shut},
  };
  for (const LabelledFrame& f : frames) {
    const auto faces = faces_in(*analyzer, f.picture);
    ASSERT_EQ(faces.size(), 1u) << f.name;
    const MeasuredFace& got = faces[0];
    EXPECT_NEAR(got.angles.pitch, f.pitch, pitch_tolerance) << f.name;
    EXPECT_NEAR(got.angles.yaw, f.yaw, yaw_tolerance) << f.name;
    EXPECT_NEAR(std::remainder(got.angles.roll - f.roll, 360.0), 0, roll_tolerance) << f.name;
    for (double aperture : {got.left_eye_aperture, got.right_eye_aperture}) {
      if (f.eyes == Eyes::open) EXPECT_GE(eye_open_probability(aperture), 0.8) << f.name;
      else EXPECT_LE(eye_open_probability(aperture), 0.1) << f.name;
    }
  }
}

struct Surrounding {
  std::string name;
  std::function<cv::Mat(const cv::Mat&, const geo::Rect&)> make;
  bool mirrored;
};

// What surrounds a face changes nothing: padding the picture to a tall camera frame, cropping it
// close around the face, or mirroring it (which swaps the eyes and turns yaw and roll about).
TEST(FaceAnalyzerTest, SurroundingsAndMirrorChangeNothing) {
  auto analyzer = load_analyzer();
  const Surrounding surroundings[] = {
      {"padded to 720 x 1280",
       [](const cv::Mat& p, const geo::Rect&) {
         cv::Mat frame(1280, 720, CV_8UC3, cv::Scalar(90, 110, 120));
         p.copyTo(frame(cv::Rect((720 - p.cols) / 2, 200, p.cols, p.rows)));
         return frame;
       },
       false},
      {"cropped close",
       [](const cv::Mat& p, const geo::Rect& face) {
         const double side = 1.6 * std::max(face.width(), face.height());
         cv::Rect crop(int(face.mid_x() - side / 2), int(face.mid_y() - side / 2), int(side),
                       int(side));
         return p(crop & cv::Rect(0, 0, p.cols, p.rows)).clone();
       },
       false},
      {"mirrored",
       [](const cv::Mat& p, const geo::Rect&) {
         cv::Mat out;
         cv::flip(p, out, 1);
         return out;
       },
       true},
  };
  for (const std::string& path : {pictures::astronaut, pictures::eyes_open, pictures::eyes_shut}) {
    cv::Mat picture = pictures::read(path);
    const auto original = faces_in(*analyzer, picture);
    ASSERT_EQ(original.size(), 1u) << path;
    const MeasuredFace& a = original[0];
    for (const Surrounding& s : surroundings) {
      const auto changed = faces_in(*analyzer, s.make(picture, a.frame));
      ASSERT_EQ(changed.size(), 1u) << path << ", " << s.name;
      const MeasuredFace& b = changed[0];
      const double sign = s.mirrored ? -1 : 1;
      const double left = s.mirrored ? b.right_eye_aperture : b.left_eye_aperture;
      const double right = s.mirrored ? b.left_eye_aperture : b.right_eye_aperture;
      EXPECT_NEAR(eye_open_probability(left), eye_open_probability(a.left_eye_aperture), 0.05)
          << path << ", " << s.name;
      EXPECT_NEAR(eye_open_probability(right), eye_open_probability(a.right_eye_aperture), 0.05)
          << path << ", " << s.name;
      // The landmark model is not quite symmetric: a mirrored face's pitch may differ by 3.4.
      EXPECT_NEAR(b.angles.pitch, a.angles.pitch, 4) << path << ", " << s.name;
      EXPECT_NEAR(b.angles.yaw, sign * a.angles.yaw, 3) << path << ", " << s.name;
      EXPECT_NEAR(b.angles.roll, sign * a.angles.roll, 3) << path << ", " << s.name;
    }
  }
}

struct OblongCase {
  cv::Size size;
  size_t faces;
};

// Pictures of any shape are answered after a bounded number of detection passes: very thin ones
// hold no face the models can find, and a face in a 4 : 1 picture is still found.
TEST(FaceAnalyzerTest, OblongPicturesTakeBoundedPasses) {
  auto analyzer = load_analyzer();
  const cv::Mat astronaut = pictures::read(pictures::astronaut);
  const OblongCase cases[] = {
      {{5120, 512}, 0}, {{2000, 40}, 0}, {{900, 100}, 0}, {{40, 2000}, 0},
      {{1, 1}, 0},      {{1, 3000}, 0},  {{2048, 512}, 1},
  };
  for (const OblongCase& c : cases) {
    cv::Mat picture(c.size, CV_8UC3, cv::Scalar(90, 110, 120));
    if (c.faces) astronaut.copyTo(picture(cv::Rect(1400, 0, 512, 512)));
    const int before = analyzer->detection_passes();
    EXPECT_EQ(faces_in(*analyzer, picture).size(), c.faces) << c.size;
    EXPECT_LE(analyzer->detection_passes() - before, 1 + 8 + 2) << c.size;
  }
}

// A video: the astronaut moves across a camera frame, leaves it and comes back. Her face is
// followed without the detection model while it stays in view; when it leaves, the detection
// model looks again and finds nothing; when it is back it is found again.
TEST(FaceAnalyzerTest, FollowsAFaceThatMovesLeavesAndComesBack) {
  auto analyzer = load_analyzer();
  cv::Mat astronaut;
  cv::resize(pictures::read(pictures::astronaut), astronaut, {600, 600}, 0, 0, cv::INTER_AREA);
  const auto frame_with_face_at = [&](int x) {
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(90, 110, 120));
    if (x >= 0) astronaut.copyTo(frame(cv::Rect(x, 60, 600, 600)));
    return frame;
  };
  const auto first = analyzer->analyze_frame(frame_with_face_at(100));
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->size(), 1u);
  const double offset = (*first)[0].frame.mid_x() - 100;
  const int passes_after_detection = analyzer->detection_passes();

  for (int x = 124; x <= 316; x += 24) {
    const auto faces = analyzer->analyze_frame(frame_with_face_at(x));
    ASSERT_TRUE(faces.ok());
    ASSERT_EQ(faces->size(), 1u) << x;
    EXPECT_NEAR((*faces)[0].frame.mid_x(), x + offset, 6) << x;
    EXPECT_NEAR((*faces)[0].angles.yaw, (*first)[0].angles.yaw, 4) << x;
  }
  EXPECT_EQ(analyzer->detection_passes(), passes_after_detection);

  const auto gone = analyzer->analyze_frame(frame_with_face_at(-1));
  ASSERT_TRUE(gone.ok());
  EXPECT_TRUE(gone->empty());
  EXPECT_GT(analyzer->detection_passes(), passes_after_detection);

  const auto back = analyzer->analyze_frame(frame_with_face_at(600));
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->size(), 1u);
  EXPECT_NEAR((*back)[0].frame.mid_x(), 600 + offset, 6);
}

// A face that stays in view is looked for afresh every so many frames, so a face that comes in
// beside it is found. The followed face is kept as it is: only the newcomer costs the upright
// check, so that detection takes one whole-frame pass and two passes for the newcomer's turn.
TEST(FaceAnalyzerTest, DetectionRunsAgainAfterSoManyFrames) {
  auto analyzer = load_analyzer();
  cv::Mat head;
  cv::resize(pictures::read(pictures::astronaut)(cv::Rect(130, 20, 240, 240)), head, {360, 360}, 0,
             0, cv::INTER_AREA);
  cv::Mat alone(400, 800, CV_8UC3, cv::Scalar(90, 110, 120));
  head.copyTo(alone(cv::Rect(20, 20, 360, 360)));
  cv::Mat both = alone.clone();
  cv::flip(head, both(cv::Rect(420, 20, 360, 360)), 1);

  ASSERT_EQ(analyzer->analyze_frame(alone)->size(), 1u);
  const int passes = analyzer->detection_passes();
  for (int i = 1; i < FaceAnalyzer::frames_between_detections; ++i)
    ASSERT_EQ(analyzer->analyze_frame(both)->size(), 1u) << i;
  EXPECT_EQ(analyzer->detection_passes(), passes);

  const auto faces = analyzer->analyze_frame(both);
  ASSERT_TRUE(faces.ok());
  ASSERT_EQ(faces->size(), 2u);
  EXPECT_EQ(analyzer->detection_passes(), passes + 1 + 2);
  EXPECT_LT((*faces)[0].frame.mid_x(), 400);  // the followed face, then the newcomer
  EXPECT_GT((*faces)[1].frame.mid_x(), 400);
  EXPECT_EQ(analyzer->analyze_frame(both)->size(), 2u);
  EXPECT_EQ(analyzer->detection_passes(), passes + 1 + 2);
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
