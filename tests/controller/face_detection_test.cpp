/*
 * Tests FaceDetection, the adapter that takes camera frames from a background queue and hands them
 * to the face detector with an orientation. It reports to its delegate on the main thread: a
 * FaceInvalid sample of the judged face, and a verdict carrying the frame's image. The fixture
 * queues scripted detector answers, submits frames through submit and judge, and collects the
 * reports in Recorder. The checks cover the angle, eye and guide-frame limits, the choice among
 * several faces and the report order. They also cover dropped frames, release before the answer,
 * debug and contour drawing, and how face rectangles map into preview coordinates.
 */
#include "controller/face_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/face/scripted_detector.h>
#include <plat/face/sim.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/log/log.h>
#include <plat/media/sim.h>
#include <plat/ui/sim.h>

namespace molk_zuzo {
namespace {

namespace face = plat::face;
namespace geo = plat::geo;
namespace gfx = plat::gfx;
namespace ui = plat::ui;
using plat::capture::Position;
using plat::dispatch::MainLoop;

// What the adapter reported, in order.
struct Report {
  // kind names the delegate method that made the report; verdict and image are filled only for
  // valid reports, and sample only for detected ones.
  enum Kind { valid, detected } kind;
  bool verdict = false;
  FaceInvalid sample;
  std::optional<gfx::Image> image;
};

class Recorder : public FaceDetectionProtocol {
 public:
  // Both callbacks check that they run on the main thread, although submit hands frames in from a
  // background queue.
  void face_detection_result_valid(bool valid, const gfx::Image& image) override {
    EXPECT_TRUE(plat::dispatch::is_main_thread());
    reports.push_back({Report::valid, valid, {}, image});
  }
  void face_detection_result_detected(const FaceInvalid& face_invalid) override {
    EXPECT_TRUE(plat::dispatch::is_main_thread());
    reports.push_back({Report::detected, false, face_invalid, std::nullopt});
  }
  std::vector<Report> reports;
};

// Straight ahead with open eyes, 64 x 64 buffer pixels at (192, 96).
face::Face good_face() {
  // The face spans 192..256 by 96..160, inside the guide frame's 128..384 by 64..192, with both
  // eyes well above 0.2. It is therefore valid, and the tests change one field of it at a time.
  face::Face f;
  f.frame = {192, 96, 64, 64};
  f.euler_x = f.euler_y = f.euler_z = 0;
  f.left_eye_open = f.right_eye_open = 0.9;
  return f;
}

void expect_sample(const FaceInvalid& got, const FaceInvalid& want, const std::string& name) {
  // NaN never equals itself, so this helper counts two missing values as equal; this lets rows
  // with NaN angles or eyes compare their samples.
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  EXPECT_EQ(got.is_detected_face, want.is_detected_face) << name;
  EXPECT_TRUE(same(got.head_euler_angle_x, want.head_euler_angle_x)) << name;
  EXPECT_TRUE(same(got.head_euler_angle_y, want.head_euler_angle_y)) << name;
  EXPECT_TRUE(same(got.head_euler_angle_z, want.head_euler_angle_z)) << name;
  EXPECT_TRUE(same(got.right_eye_open_probability, want.right_eye_open_probability)) << name;
  EXPECT_TRUE(same(got.left_eye_open_probability, want.left_eye_open_probability)) << name;
}

FaceInvalid sample_of(const face::Face& f) {
  // The initializer is positional: FaceInvalid takes the right eye's probability before the
  // left's.
  return {true, f.euler_x, f.euler_y, f.euler_z, f.right_eye_open, f.left_eye_open};
}

// The preview shows the 512 x 256 frame one to one (no camera format yet, so device space maps
// straight onto the layer), which keeps every conversion exact; the guide frame is its middle.
class FaceDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is set before make, so the adapter's detector is the scripted one, whose
    // creation options the first test reads back.
    face::sim::set_backend(face::sim::Backend::scripted);
    preview_layer_->set_bounds_size({512, 256});
    detection_ = FaceDetection::make(preview_, guide_, preview_layer_);
    detection_->set_delegate(recorder_);
  }
  void TearDown() override {
    // The adapter is released first, and the main loop is drained, so queued work runs before the
    // simulators are reset for the next test.
    detection_.reset();
    MainLoop::drain();
    face::sim::reset();
    ui::sim::reset();
  }

  // Submits one frame from the frame path's background queue, as the controller does; whether
  // the adapter took it.
  bool submit(Position position = Position::back, plat::media::SampleBufferRef frame = nullptr) {
    // The default frame matches the 512 x 256 preview layer, so buffer pixels and preview points
    // coincide and the expected rectangles are exact.
    if (!frame) frame = plat::media::sim::make_video_buffer({.width = 512, .height = 256});
    bool taken = false;
    // sync waits for vision_image to return, so taken is set when submit returns. The reports come
    // later, through the main loop.
    plat::dispatch::Queue::global(plat::dispatch::QoS::background)->sync([&] {
      taken = detection_->vision_image(frame, image_, position);
    });
    return taken;
  }
  // Answers one frame with `answer` and waits for both reports.
  std::vector<Report> judge(face::Answer answer, Position position = Position::back,
                            plat::media::SampleBufferRef frame = nullptr) {
    // Clearing first makes the return value hold only this frame's reports; the answer queued here
    // is the one the next submitted frame gets.
    recorder_->reports.clear();
    scripted()->enqueue(std::move(answer));
    submit(position, std::move(frame));
    // Both the sample and the verdict must arrive. The extra drain then runs anything posted after
    // them, such as drawing, before the overlay is read.
    EXPECT_TRUE(MainLoop::run_until([&] { return recorder_->reports.size() >= 2; }));
    MainLoop::drain();
    return recorder_->reports;
  }
  // A portrait phone: the 1280 x 720 sensor frame shows turned a quarter clockwise and cropped
  // to fill a 375 x 812 preview.
  void show_portrait_preview() {
    // With aspect fill, the upright 720 x 1280 image is scaled by the larger ratio, 812 / 1280 =
    // 0.634375, to 456.75 x 812. Then (456.75 - 375) / 2 = 40.875 points are cropped off each
    // side.
    preview_layer_->set_bounds_size({375, 812});
    preview_layer_->set_gravity(plat::capture::Gravity::resize_aspect_fill);
    preview_layer_->set_video_orientation(plat::capture::VideoOrientation::portrait);
    preview_layer_->set_format_size(geo::Size{1280, 720});
  }
  // Judges one 1280 x 720 frame from the camera at `position`, with `guide` as the guide frame
  // and a face near the sensor's top-left corner.
  std::vector<Report> judge_top_left_face(geo::Rect guide, Position position) {
    // set_correct_frame replaces the guide frame given at make, in preview coordinates.
    detection_->set_correct_frame(guide);
    face::Face f = good_face();
    // In sensor pixels the face spans x 128..384 and y 72..216. Upright, x' = 720 - y and y' = x
    // give x 504..648 and y 128..384. Scaling by 0.634375 and subtracting the 40.875 crop from x
    // gives about (278.9, 81.2) to (370.2, 243.6).
    f.frame = {128, 72, 256, 144};
    return judge(face::Answer::found({f}), position,
                 plat::media::sim::make_video_buffer({.width = 1280, .height = 720}));
  }
  std::vector<std::shared_ptr<ui::View>> annotations() const { return overlay().subviews(); }
  // The overlay is the preview's first subview, added when the adapter is made; annotations are
  // the views drawn on it.
  ui::View& overlay() const { return *preview_->subviews().front(); }
  static std::shared_ptr<face::ScriptedDetector> scripted() { return face::sim::scripted(); }

  const geo::Rect guide_{128, 64, 256, 128};
  std::shared_ptr<ui::View> preview_ = ui::View::make({0, 0, 512, 256});
  std::shared_ptr<plat::capture::PreviewLayer> preview_layer_ = plat::capture::PreviewLayer::make();
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // The verdict must carry this very image object, which the tests check with same_object rather
  // than by comparing pixels.
  const gfx::Image image_ = gfx::from_mat(cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(255)));
  std::shared_ptr<FaceDetection> detection_;
};

TEST_F(FaceDetectionTest, MadeWithAFastClassifyingDetectorAndAnOverlay) {
  // The options are recorded when SetUp makes the adapter, so they show the detector configuration
  // without any frame being submitted.
  const auto options = face::sim::last_options();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->performance, face::PerformanceMode::fast);
  EXPECT_EQ(options->classification, face::ClassificationMode::all);
  EXPECT_EQ(options->landmarks, face::LandmarkMode::none);
  EXPECT_EQ(options->contours, face::ContourMode::none);
  EXPECT_FALSE(options->tracking);
  EXPECT_EQ(options->min_face_size, 0.1);
  ASSERT_EQ(preview_->subviews().size(), 1u);
  // The overlay covers the whole preview and does not translate an autoresizing mask.
  EXPECT_EQ(overlay().frame(), preview_->bounds());
  EXPECT_FALSE(overlay().translates_autoresizing_mask());
  EXPECT_FALSE(detection_->show_debug());
}

TEST_F(FaceDetectionTest, VerdictTable) {
  struct Case {
    std::string name;
    std::function<void(face::Face&)> change;
    bool valid;
  };
  // The rows at exactly 20 and -20 pass while past fails, so each angle limit includes 20 degrees
  // in either direction.
  const double past = 20.0001;
  const double tiny = 1e-9;  // any amount across the guide frame's edge
  // Eyes pass at exactly 0.2 and fail just below it, and any NaN fails. Edges are inclusive: at x
  // 128 the face touches the left edge, and at x 320 its right side is 320 + 64 = 384, the guide's
  // right edge. Both of those pass, while tiny across fails.
  const std::vector<Case> cases = {
      {"straight ahead", [](face::Face&) {}, true},
      {"pitch 20", [](face::Face& f) { f.euler_x = 20; }, true},
      {"pitch -20", [](face::Face& f) { f.euler_x = -20; }, true},
      {"yaw 20", [](face::Face& f) { f.euler_y = 20; }, true},
      {"yaw -20", [](face::Face& f) { f.euler_y = -20; }, true},
      {"roll 20", [](face::Face& f) { f.euler_z = 20; }, true},
      {"roll -20", [](face::Face& f) { f.euler_z = -20; }, true},
      {"pitch -20.0001", [&](face::Face& f) { f.euler_x = -past; }, false},
      {"yaw 20.0001", [&](face::Face& f) { f.euler_y = past; }, false},
      {"yaw -20.0001", [&](face::Face& f) { f.euler_y = -past; }, false},
      {"roll 20.0001", [&](face::Face& f) { f.euler_z = past; }, false},
      {"turned 30 degrees", [](face::Face& f) { f.euler_y = 30; }, false},
      {"missing pitch", [](face::Face& f) { f.euler_x = NAN; }, false},
      {"right eye 0.2", [](face::Face& f) { f.right_eye_open = 0.2; }, true},
      {"left eye 0.2", [](face::Face& f) { f.left_eye_open = 0.2; }, true},
      {"left eye 0.1999", [](face::Face& f) { f.left_eye_open = 0.1999; }, false},
      {"right eye missing", [](face::Face& f) { f.right_eye_open = NAN; }, false},
      {"the guide frame itself", [&](face::Face& f) { f.frame = guide_; }, true},
      {"touching the left edge", [](face::Face& f) { f.frame.origin.x = 128; }, true},
      {"touching the bottom edge", [](face::Face& f) { f.frame.origin.y = 128; }, true},
      {"across the left edge", [&](face::Face& f) { f.frame.origin.x = 128 - tiny; }, false},
      {"across the right edge", [&](face::Face& f) { f.frame.origin.x = 320 + tiny; }, false},
      {"across the top edge", [&](face::Face& f) { f.frame.origin.y = 64 - tiny; }, false},
      {"across the bottom edge", [&](face::Face& f) { f.frame.origin.y = 128 + tiny; }, false},
      {"larger than the guide frame", [](face::Face& f) { f.frame = {100, 50, 300, 150}; }, false},
      {"missing position", [](face::Face& f) { f.frame.origin.x = NAN; }, false},
  };
  for (const Case& c : cases) {
    face::Face f = good_face();
    c.change(f);
    // judge clears the recorder and queues a one-face answer, so reports[0] and reports[1] belong
    // to this row alone.
    const auto reports = judge(face::Answer::found({f}));
    ASSERT_EQ(reports.size(), 2u) << c.name;
    // The sample first, then the verdict with the frame's image.
    EXPECT_EQ(reports[0].kind, Report::detected) << c.name;
    expect_sample(reports[0].sample, sample_of(f), c.name);
    EXPECT_EQ(reports[1].kind, Report::valid) << c.name;
    EXPECT_EQ(reports[1].verdict, c.valid) << c.name;
    EXPECT_TRUE(reports[1].image && reports[1].image->same_object(image_)) << c.name;
  }
}

TEST_F(FaceDetectionTest, TheLargestFaceIsJudgedAndTheFirstOfEqualOnes) {
  face::Face straight = good_face(), turned = good_face();
  turned.euler_y = 45;
  struct Case {
    const char* name;
    std::vector<face::Face> faces;
    bool valid;
  };
  face::Face larger_turned = turned;
  // At 100 x 100 this face is larger than the 64 x 64 straight one, and at (150, 70)..(250, 170)
  // it is still inside the guide frame. Only its 45-degree yaw fails it, and it is the face judged
  // even though it comes second.
  larger_turned.frame = {150, 70, 100, 100};
  const Case cases[] = {
      {"equal, straight first", {straight, turned}, true},
      {"equal, turned first", {turned, straight}, false},
      {"a larger turned face later", {straight, larger_turned}, false},
  };
  for (const Case& c : cases) {
    const auto reports = judge(face::Answer::found(c.faces));
    ASSERT_EQ(reports.size(), 2u) << c.name;
    EXPECT_EQ(reports[1].verdict, c.valid) << c.name;
    // The sample's yaw shows which face was judged: 0 for the straight face, 45 for a turned one.
    EXPECT_EQ(reports[0].sample.head_euler_angle_y, c.valid ? 0 : 45) << c.name;
  }
}

TEST_F(FaceDetectionTest, NoFaceOrAFailureGivesFalseAndTheEmptySample) {
  // A face list that comes together with an error is not judged, and an answer with neither faces
  // nor an error is treated like a failure.
  const std::vector<std::pair<const char*, face::Answer>> cases = {
      {"no face", face::Answer::found({})},
      {"detector error", face::Answer::failure(plat::base::Error("face", 3, "failed"))},
      {"faces with an error", {std::vector<face::Face>{good_face()}, plat::base::Error("face", 3, "failed")}},
      {"neither faces nor error", {std::nullopt, std::nullopt}},
  };
  for (const auto& [name, answer] : cases) {
    const auto reports = judge(answer);
    ASSERT_EQ(reports.size(), 2u) << name;
    EXPECT_EQ(reports[0].kind, Report::valid) << name;  // the verdict first here
    EXPECT_FALSE(reports[0].verdict) << name;
    EXPECT_TRUE(reports[0].image && reports[0].image->same_object(image_)) << name;
    EXPECT_EQ(reports[1].kind, Report::detected) << name;
    // The empty sample has the detected flag false and every angle and eye at zero, not NaN.
    EXPECT_EQ(reports[1].sample, (FaceInvalid{false, 0, 0, 0, 0, 0})) << name;
  }
}

TEST_F(FaceDetectionTest, TheDetectorGetsTheFrameWithItsOrientation) {
  // A portrait device gives right for the back camera and left_mirrored for the front. When the
  // device lies face up, the interface's landscape_left orientation decides, and the front camera
  // is expected to give down_mirrored.
  ui::sim::set_device_orientation(ui::DeviceOrientation::portrait);
  submit(Position::back);
  submit(Position::front);
  ui::sim::set_device_orientation(ui::DeviceOrientation::face_up);
  ui::sim::set_interface_orientation(ui::InterfaceOrientation::landscape_left);
  submit(Position::front);
  const auto inputs = scripted()->submitted();
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].orientation, gfx::Orientation::right);
  EXPECT_EQ(inputs[1].orientation, gfx::Orientation::left_mirrored);
  EXPECT_EQ(inputs[2].orientation, gfx::Orientation::down_mirrored);
  // The buffer reaches the detector with its 512-pixel width unchanged.
  EXPECT_EQ(inputs[0].buffer->image_buffer()->width(), 512);
}

// The one way a frame is not taken: it is said so, as no answer will come for it.
TEST_F(FaceDetectionTest, AFrameWithoutPixelsIsDroppedWithALine) {
  plat::log::sim::Capture console;
  EXPECT_FALSE(submit(Position::back, plat::media::sim::make_video_buffer({.with_image = false})));
  // The drain lets any posted work run before the checks that no frame reached the detector and no
  // report came.
  MainLoop::drain();
  EXPECT_TRUE(console.contains("Failed to get image buffer from sample buffer."));
  EXPECT_TRUE(scripted()->submitted().empty());
  EXPECT_TRUE(recorder_->reports.empty());
}

TEST_F(FaceDetectionTest, AnAdapterReleasedBeforeTheAnswerReportsNothing) {
  plat::log::sim::Capture console;
  // hold stops the scripted detector from answering, so the adapter can be released while its
  // frame is outstanding; release(1) then lets one answer through.
  scripted()->hold(true);
  EXPECT_TRUE(submit());
  detection_.reset();
  EXPECT_TRUE(console.contains("deinit FaceTracking"));
  scripted()->release(1);
  // The late answer finds the adapter gone and only logs its line, so nothing reaches the
  // delegate.
  ASSERT_TRUE(MainLoop::run_until([&] { return console.contains("Self is nil!"); }));
  MainLoop::drain();
  EXPECT_TRUE(recorder_->reports.empty());
  EXPECT_TRUE(preview_->subviews().empty());  // the overlay has left the preview
}

TEST_F(FaceDetectionTest, DebugRectangleFollowsTheVerdictAndIsClearedByTheNextFrame) {
  judge(face::Answer::found({good_face()}));
  EXPECT_TRUE(annotations().empty());  // debug drawing off

  // With debug on, the face's rectangle is drawn at its own frame, since buffer pixels equal
  // preview points here. It is green for a valid face and red for an invalid one, such as roll 25
  // below.
  detection_->set_show_debug(true);
  judge(face::Answer::found({good_face()}));
  ASSERT_EQ(annotations().size(), 1u);
  EXPECT_EQ(annotations()[0]->frame(), geo::Rect(192, 96, 64, 64));
  EXPECT_EQ(annotations()[0]->layer()->border_color(), gfx::Color::green());

  face::Face turned = good_face();
  turned.euler_z = 25;
  judge(face::Answer::found({turned}));
  ASSERT_EQ(annotations().size(), 1u);
  EXPECT_EQ(annotations()[0]->layer()->border_color(), gfx::Color::red());

  // A sublayer added by hand shows that the next frame clears the overlay's layers as well as its
  // subviews, even when no face is found.
  overlay().layer()->add_sublayer(ui::Layer::make());
  judge(face::Answer::found({}));
  EXPECT_TRUE(annotations().empty());
  EXPECT_TRUE(overlay().layer()->sublayers().empty());
}

TEST_F(FaceDetectionTest, ContourDotsAreDrawnWhateverTheDebugSwitch) {
  face::Face f = good_face();
  // Contours are drawn without set_show_debug. Each dot is 4 x 4 and centred on its point, so
  // (200, 100) gives (198, 98, 4, 4). The second left-eye point, (220, 110), gives the third dot
  // at (218, 108).
  f.contours[face::ContourType::face] = {{200, 100}};
  f.contours[face::ContourType::left_eye] = {{210, 110}, {220, 110}};
  f.contours[face::ContourType::left_cheek] = {{230, 120}};
  judge(face::Answer::found({f}));
  const auto dots = annotations();
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[0]->frame(), geo::Rect(198, 98, 4, 4));
  EXPECT_EQ(dots[0]->background_color(), gfx::Color::blue());
  EXPECT_EQ(dots[1]->background_color(), gfx::Color::cyan());
  EXPECT_EQ(dots[2]->frame(), geo::Rect(218, 108, 4, 4));
  EXPECT_EQ(dots[2]->layer()->corner_radius(), 2);
  // The corner radius of 2 is half the dot's size; alpha 0.7 lets the preview show through.
  EXPECT_EQ(dots[2]->alpha(), 0.7);
}

TEST(FaceDetectionOffset, HowFarARectangleSticksOutOfTheGuideFrame) {
  const geo::Rect guide{100, 100, 200, 100};
  // A negative size gives the same frame, measured from its far corner, and both forms must give
  // the same offsets. For example, "left and top" starts at (90, 80), which is 10 left of x 100
  // and 20 above y 100, giving (10, 20).
  const geo::Rect guide_from_far_corner{300, 200, -200, -100};  // the same frame
  struct Case {
    const char* name;
    geo::Rect rect;
    geo::Point offset;
  };
  const Case cases[] = {
      {"inside, touching", {100, 150, 200, 50}, {0, 0}},
      {"left and top", {90, 80, 50, 50}, {10, 20}},
      {"right and bottom", {280, 180, 40, 30}, {20, 10}},
      {"right only", {250, 120, 60, 20}, {10, 0}},
      {"given from its far corner", {320, 210, -40, -30}, {20, 10}},
  };
  for (const Case& c : cases) {
    // The result is how far the rectangle sticks out on each axis, zero when it lies inside. For
    // "right and bottom", 280 + 40 is 20 past 300 and 180 + 30 is 10 past 200.
    EXPECT_EQ(FaceDetection::is_rect_visible_in_view(c.rect, guide), c.offset) << c.name;
    EXPECT_EQ(FaceDetection::is_rect_visible_in_view(c.rect, guide_from_far_corner), c.offset)
        << c.name << ", guide from its far corner";
  }
}

// On a portrait phone a face near the sensor's top-left corner appears near the preview's top
// right, at about (278.9, 81.2) to (370.2, 243.6).
TEST_F(FaceDetectionTest, FaceRectanglesAreComparedInPreviewCoordinates) {
  show_portrait_preview();
  // The second guide frame would hold the face's rectangle in frame pixels, but not on screen.
  for (const auto& [guide, valid] : {std::pair{geo::Rect(250, 50, 125, 250), true},
                                     std::pair{geo::Rect(120, 60, 270, 160), false}}) {
    // The first guide, 250..375 by 50..300, holds the preview rectangle (278.9, 81.2)..(370.2,
    // 243.6). The second, 120..390 by 60..220, holds the sensor rectangle (128, 72)..(384, 216)
    // but is crossed on screen, since 243.6 is below 220.
    const auto reports = judge_top_left_face(guide, Position::back);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[1].verdict, valid);
  }
}

// The front camera's preview is mirrored: the same face shows near the preview's top left, at
// about (4.8, 81.2) to (96.2, 243.6), so only the guide frame on that side holds it.
TEST_F(FaceDetectionTest, AMirroredPreviewComparesTheMirroredFaceRectangle) {
  show_portrait_preview();
  const geo::Rect right_guide(250, 50, 125, 250);
  const geo::Rect left_guide(0, 50, 125, 250);
  for (const bool mirrored : {false, true}) {
    preview_layer_->set_mirrored(mirrored);
    for (const auto& guide : {right_guide, left_guide}) {
      SCOPED_TRACE(std::string(mirrored ? "mirrored, " : "unmirrored, ") +
                   (guide == left_guide ? "left guide" : "right guide"));
      // A mirrored preview is paired with the front camera. Mirroring across the 375-point width
      // puts the face at about 375 - 370.2 = 4.8 to 96.2, inside the left guide's 0..125.
      const auto reports = judge_top_left_face(guide, mirrored ? Position::front : Position::back);
      ASSERT_GE(reports.size(), 2u);
      // The face is valid exactly when the mirroring and the guide's side agree.
      EXPECT_EQ(reports[1].verdict, mirrored == (guide == left_guide));
    }
  }
}

}  // namespace
}  // namespace molk_zuzo
