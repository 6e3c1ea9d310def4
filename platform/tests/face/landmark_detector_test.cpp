/*
 * Runs the landmark detector on frames made from real pictures and checks what comes back. For
 * each orientation the detector's face is compared with a FaceAnalyzer reading of the upright
 * picture. The expected rectangle is found by turning a mask of the face the same way as the
 * picture. Four pixel formats must all find the face near one spot. Answers must arrive on main in
 * submission order, outlive the detector, lack eye values without classification, and be errors in
 * domain "plat.face" for unreadable frames and missing models.
 */
#include <plat/face/landmark_detector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <plat/face/face_analyzer.h>

#include "frames.h"
#include "pictures.h"

namespace plat::face {
namespace {

using gfx::Orientation;

// The astronaut's picture cut to 512 x 384, so that quarter turns swap the sides.
cv::Mat upright_picture() { return pictures::read(pictures::astronaut).rowRange(0, 384).clone(); }

// The stored frame that `orientation` turns upright, made with OpenCV's own turns.
cv::Mat stored_for(const cv::Mat& upright, Orientation orientation) {
  // Each case applies OpenCV's turn for the orientation, so the detector must undo it. For the 512
  // x 384 picture, the quarter turns and both transposes give a 384 x 512 frame. left_mirrored
  // mirrors across the main diagonal, and right_mirrored, a transpose followed by a half turn,
  // mirrors across the other diagonal.
  cv::Mat out;
  switch (orientation) {
    case Orientation::up: out = upright.clone(); break;
    case Orientation::down: cv::rotate(upright, out, cv::ROTATE_180); break;
    case Orientation::right: cv::rotate(upright, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case Orientation::left: cv::rotate(upright, out, cv::ROTATE_90_CLOCKWISE); break;
    case Orientation::up_mirrored: cv::flip(upright, out, 1); break;
    case Orientation::down_mirrored: cv::flip(upright, out, 0); break;
    case Orientation::left_mirrored: cv::transpose(upright, out); break;
    case Orientation::right_mirrored:
      cv::transpose(upright, out);
      cv::rotate(out, out, cv::ROTATE_180);
      break;
  }
  return out;
}

// The bounding box of the mask's nonzero pixels. A rectangle painted into a mask and turned with
// the picture gives the face's place in stored pixels, with no coordinate formula per orientation.
geo::Rect bounds_of_mask(const cv::Mat& mask) {
  const cv::Rect r = cv::boundingRect(mask);
  return {double(r.x), double(r.y), double(r.width), double(r.height)};
}

class OrientationTest : public ::testing::TestWithParam<Orientation> {};

// The frame is turned upright before the models see it: the same face, the same angles; its
// rectangle comes back in the pixels of the frame as stored.
TEST_P(OrientationTest, FindsTheFaceUprightAndMapsItsFrameBack) {
  const Orientation orientation = GetParam();
  const cv::Mat upright = upright_picture();
  auto analyzer = FaceAnalyzer::load(MOLK_MODEL_DIR, 0.1);
  ASSERT_TRUE(analyzer.ok());
  // The reference reading is taken on the upright picture, and exactly one face is required so
  // each orientation has a single target.
  const auto reference = (*analyzer)->analyze(upright);
  ASSERT_TRUE(reference.ok());
  ASSERT_EQ(reference->size(), 1u);
  const MeasuredFace& want = (*reference)[0];

  // Where the face lies in the stored frame: its upright rectangle, turned the same way.
  cv::Mat mask = cv::Mat::zeros(upright.size(), CV_8UC1);
  // The face rectangle, in whole pixels, is painted white into a black mask the size of the
  // upright picture.
  const geo::Rect f = want.frame.integral();
  mask(cv::Rect(int(f.origin.x), int(f.origin.y), int(f.width()), int(f.height()))) = 255;
  // For example, with orientation down the mask is turned by half a turn, so a face at x in the
  // 512-wide picture lands at 512 - x - width.
  const geo::Rect want_frame = bounds_of_mask(stored_for(mask, orientation));

  auto detector = LandmarkDetector::make(Options{});
  const auto faces =
      frames::faces_of(*detector, {frames::frame_of(stored_for(upright, orientation)), orientation});
  ASSERT_EQ(faces.size(), 1u);
  const Face& got = faces[0];
  // Each edge of the rectangle may be off by 2 pixels, and each angle by 0.5.
  EXPECT_NEAR(got.frame.min_x(), want_frame.min_x(), 2);
  EXPECT_NEAR(got.frame.min_y(), want_frame.min_y(), 2);
  EXPECT_NEAR(got.frame.max_x(), want_frame.max_x(), 2);
  EXPECT_NEAR(got.frame.max_y(), want_frame.max_y(), 2);
  EXPECT_NEAR(got.euler_x, want.angles.pitch, 0.5);
  EXPECT_NEAR(got.euler_y, want.angles.yaw, 0.5);
  EXPECT_NEAR(got.euler_z, want.angles.roll, 0.5);
  // The detector reports an open probability and the analyzer an aperture, so the aperture is
  // passed through eye_open_probability before comparing.
  EXPECT_NEAR(got.left_eye_open, eye_open_probability(want.left_eye_aperture), 0.02);
  EXPECT_NEAR(got.right_eye_open, eye_open_probability(want.right_eye_aperture), 0.02);
}

// The names are indexed by the enum's integer value, so their order must follow the enum's order.
std::string orientation_name(const ::testing::TestParamInfo<Orientation>& info) {
  const char* names[] = {"up",          "down",          "left",          "right",
                         "up_mirrored", "down_mirrored", "left_mirrored", "right_mirrored"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AllEight, OrientationTest, ::testing::ValuesIn(gfx::all_orientations),
                         orientation_name);

class PixelFormatTest : public ::testing::TestWithParam<gfx::PixelFormat> {};

// Every format is converted from the same BGR crop by frames::frame_of. The face centre must fall
// within 6 pixels of (225, 124), and both eyes must read as at least 0.2 open.
TEST_P(PixelFormatTest, ReadsFramesOfEveryFormat) {
  const cv::Mat picture = upright_picture();
  auto detector = LandmarkDetector::make(Options{});
  const auto faces = frames::faces_of(*detector, {frames::frame_of(picture, GetParam())});
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(faces[0].frame.mid_x(), 225, 6);
  EXPECT_NEAR(faces[0].frame.mid_y(), 124, 6);
  EXPECT_GE(faces[0].left_eye_open, 0.2);
  EXPECT_GE(faces[0].right_eye_open, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatTest,
                         ::testing::Values(gfx::PixelFormat::bgra32, gfx::PixelFormat::rgba32,
                                           gfx::PixelFormat::argb32,
                                           gfx::PixelFormat::ycbcr420_bi_full),
                         [](const ::testing::TestParamInfo<gfx::PixelFormat>& info) {
                           // Only a format outside these four gets the name "unknown".
                           switch (info.param) {
                             case gfx::PixelFormat::bgra32: return "bgra32";
                             case gfx::PixelFormat::rgba32: return "rgba32";
                             case gfx::PixelFormat::argb32: return "argb32";
                             case gfx::PixelFormat::ycbcr420_bi_full: return "ycbcr420";
                           }
                           return "unknown";
                         });

// Three frames in flight at once: the answers come on the main queue, after `process` returned,
// in the order of submission.
TEST(LandmarkDetectorTest, AnswersOnMainInSubmissionOrder) {
  const cv::Mat face = upright_picture();
  // A plain grey frame of the same size has no face, so its answer must be an empty list rather
  // than an error.
  const cv::Mat grey(384, 512, CV_8UC3, cv::Scalar::all(128));
  auto detector = LandmarkDetector::make(Options{});
  frames::Answers answers;
  for (const cv::Mat* picture : {&face, &grey, &face})
    detector->process({frames::frame_of(*picture)}, answers.completion());
  // All three frames are submitted before the main loop runs, so no answer may already have
  // arrived.
  EXPECT_TRUE(answers.got.empty());
  ASSERT_TRUE(answers.wait_for(3));
  // The faceless frame sits in the middle, so counts of 1, 0, 1 show the answers kept their order.
  const size_t want_faces[] = {1, 0, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(answers.got[i].on_main);
    ASSERT_TRUE(answers.got[i].answer.faces.has_value());
    EXPECT_EQ(answers.got[i].answer.faces->size(), want_faces[i]) << i;
  }
}

// The caller may let go of the detector at once; the answer still comes.
TEST(LandmarkDetectorTest, PendingAnswersKeepTheDetectorAlive) {
  // answers lives outside the inner scope, so its completion stays valid after the detector's last
  // reference is dropped at the closing brace.
  frames::Answers answers;
  {
    auto detector = LandmarkDetector::make(Options{});
    detector->process({frames::frame_of(upright_picture())}, answers.completion());
  }
  ASSERT_TRUE(answers.wait_for(1));
  ASSERT_TRUE(answers.got[0].answer.faces.has_value());
  EXPECT_EQ(answers.got[0].answer.faces->size(), 1u);
}

// With classification off, the eyes come back as NaN, the roll angle is still measured and the
// face contour is empty.
TEST(LandmarkDetectorTest, WithoutClassificationEyesAreMissing) {
  Options options;
  options.classification = ClassificationMode::none;
  auto detector = LandmarkDetector::make(options);
  const auto faces = frames::faces_of(*detector, {frames::frame_of(upright_picture())});
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_TRUE(std::isnan(faces[0].left_eye_open));
  EXPECT_TRUE(std::isnan(faces[0].right_eye_open));
  EXPECT_FALSE(std::isnan(faces[0].euler_z));
  EXPECT_TRUE(faces[0].contour(ContourType::face).empty());
}

struct FailureCase {
  std::string name;
  // Each case builds its frame through a function, so every case gets a fresh buffer.
  std::function<media::SampleBufferRef()> frame;
  std::string model_dir;
};

// Frames that cannot be read and missing models are answered with an error, on main.
TEST(LandmarkDetectorTest, FailuresAreAnsweredWithAnError) {
  // A small 64 x 48 grey frame is enough for cases where reading the frame must fail.
  const cv::Mat small(48, 64, CV_8UC3, cv::Scalar::all(128));
  const std::string models = LandmarkDetector::default_model_dir();
  const FailureCase cases[] = {
      {"no sample buffer", [] { return media::SampleBufferRef{}; }, models},
      {"frame without image",
       [] { return media::sim::make_video_buffer({.with_image = false}); }, models},
      {"pixel buffer that cannot be locked",
       [&] {
         auto frame = frames::frame_of(small);
         // The lock on the pixel buffer is set to fail, so the frame's pixels cannot be reached.
         frame->image_buffer()->sim_fail_lock(true);
         return frame;
       },
       models},
      {"pixel buffer without memory",
       [&] {
         auto frame = frames::frame_of(small);
         frame->image_buffer()->sim_no_base_address(true);
         return frame;
       },
       models},
      {"two-plane frame of odd size",
       [] {
         return media::sim::make_video_buffer(
             {.width = 63, .height = 47, .format = gfx::PixelFormat::ycbcr420_bi_full});
       },
       models},
      {"models missing", [&] { return frames::frame_of(small); }, "/nonexistent"},
  };
  for (const FailureCase& c : cases) {
    // Each case makes its own detector, so the missing model directory affects only the last case.
    auto detector = LandmarkDetector::make(Options{}, c.model_dir);
    frames::Answers answers;
    detector->process({c.frame()}, answers.completion());
    ASSERT_TRUE(answers.wait_for(1)) << c.name;
    const Answer& a = answers.got[0].answer;
    EXPECT_TRUE(answers.got[0].on_main) << c.name;
    // An error answer must carry no face list at all, not even an empty one.
    EXPECT_FALSE(a.faces.has_value()) << c.name;
    ASSERT_TRUE(a.error.has_value()) << c.name;
    EXPECT_EQ(a.error->domain, "plat.face") << c.name;
    EXPECT_FALSE(a.error->description.empty()) << c.name;
  }
}

}  // namespace
}  // namespace plat::face
