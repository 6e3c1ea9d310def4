/*
 * Checks ObjectDetection's verdicts, reported points, card type, debug overlay, frame pacing and
 * thread rules by driving it with models whose outputs are fixed detections. model_of turns a list
 * of Detection values into such a model, and corners, first_three and with build those lists.
 * DetectorTest writes the model into the sandbox bundle before creating each detector. It hands
 * frames in on the background queue and then drains the main loop, where the delegate's verdict
 * arrives; the clock is virtual so tests can step it. The last test instead runs a marker-finding
 * model over a generated scene on a portrait phone preview.
 */
#include "controller/object_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <plat/clock/date.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>
#include <plat/dispatch/thread_check.h>
#include <plat/log/log.h>
#include <plat/ui/label.h>
#include <plat/ui/view.h>

#include "card_marker_model.h"
#include "card_model_fixture.h"
#include "card_scene.h"
#include "constant_output_model.h"
#include "frame_buffer.h"

namespace molk_zuzo {
namespace {

namespace geo = plat::geo;
using plat::dispatch::MainLoop;
using testing::CardModelSandbox;

// The arguments of one delegate call, kept for later checks.
struct Report {
  bool valid;
  std::vector<geo::Point> points;
  std::optional<std::string> type;
  plat::gfx::Image image;
};

// Appends one Report per verdict in arrival order; tests count them to see which frames were
// admitted, and clear the vector between cases.
class RecordingDelegate : public ObjectDetectionDelegate {
 public:
  void object_detection_id_card_valid(bool valid, std::vector<geo::Point> points,
                                      std::optional<std::string> type,
                                      const plat::gfx::Image& image) override {
    reports.push_back({valid, std::move(points), std::move(type), image});
  }
  std::vector<Report> reports;
};

// One detection of a constant-output model: class, score and box (normalised, y then x).
struct Detection {
  int class_index;
  float score;
  float x, y;
  // Side as a fraction of the frame: 0.0625 of 1024 is a 64-pixel box, so a box's centre lies 32
  // pixels right of and below its origin.
  float size = 0.0625f;
};

// Builds four outputs in model order: boxes, class indices and scores as floats, then the
// detection count. For {0, 0.9, 0.25, 0.25} that is boxes {0.25, 0.25, 0.3125, 0.3125}, classes
// {0}, scores {0.9} and count {1}.
std::vector<uint8_t> model_of(const std::vector<Detection>& detections) {
  tflite_gen::ConstantModelSpec spec;
  std::vector<float> boxes, classes, scores;
  for (const auto& d : detections) {
    // Box corners go y first: x 0.125 and y 0.8125 become {0.8125, 0.125, 0.875, 0.1875}.
    boxes.insert(boxes.end(), {d.y, d.x, d.y + d.size, d.x + d.size});
    classes.push_back(static_cast<float>(d.class_index));
    scores.push_back(d.score);
  }
  const auto count = static_cast<float>(detections.size());
  // With no detections each of the first three outputs still holds one zero entry, while the count
  // output says 0.
  if (detections.empty()) boxes = {0, 0, 0, 0}, classes = scores = {0};
  spec.outputs = {{boxes}, {classes}, {scores}, {{count}}};
  return tflite_gen::build_constant_output_model(spec);
}

// A detector over a square layer without a camera format, so that a box's layer rectangle is its
// frame rectangle: frame and layer are both 1024 x 1024.
class DetectorTest : public ::testing::Test {
 protected:
  static constexpr int side = 1024;

  // Virtual time lets the tests step the clock the detector paces frames by; the destructor resets
  // it so no test inherits another's time.
  DetectorTest() { plat::clock::sim::use_virtual_time(); }
  ~DetectorTest() override { plat::clock::sim::reset(); }

  // The model pieces must be in the bundle before make, which loads them; without them the
  // detector has no model handler and reports nothing. A parent view, when given, receives the
  // debug overlay.
  std::shared_ptr<ObjectDetection> detector_for(const std::vector<uint8_t>& model, geo::Rect guide,
                                                int percent = 60,
                                                std::shared_ptr<plat::ui::View> parent = nullptr) {
    testing::write_model_pieces(model, sandbox_.nested_bundle());
    auto layer = plat::capture::PreviewLayer::make();
    layer->set_bounds_size({side, side});
    auto detector = ObjectDetection::make(std::move(parent), guide, layer, percent);
    detector->set_delegate(delegate_);
    return detector;
  }

  // Hands one frame to the detector on the background queue, then runs the main queue.
  void feed(ObjectDetection& detector) {
    // run_model_signle is the frame path and runs off the main thread; sync makes sure the frame
    // is finished before the main queue is run.
    plat::dispatch::Queue::global(plat::dispatch::QoS::background)->sync([&] {
      detector.run_model_signle(*frame_, image_);
    });
    // The verdict reaches the delegate through the main queue, so until it is drained the reports
    // stay empty.
    MainLoop::drain();
  }

  CardModelSandbox sandbox_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  // The constant models give the same detections whatever this scene holds; frame_ and image_ are
  // the one scene in two forms.
  cv::Mat scene_ = tflite_gen::card_scene(side, side, {});
  std::shared_ptr<plat::gfx::PixelBuffer> frame_ =
      testing::frame_buffer(scene_, plat::gfx::PixelFormat::argb32);
  plat::gfx::Image image_ = testing::frame_image(scene_);
};

// Corners at (0.125, 0.125), (0.875, 0.125), (0.125, bottom), (0.875, bottom), best first.
std::vector<Detection> corners(float bottom, float score = 0.9f) {
  // Scores fall by 0.01 per corner, so the model order is fixed. With score 0.62 the last corner
  // gets 0.59, below a 60 % minimum.
  return {{0, score, 0.125f, 0.125f},
          {0, score - 0.01f, 0.875f, 0.125f},
          {0, score - 0.02f, 0.125f, bottom},
          {0, score - 0.03f, 0.875f, bottom}};
}

// Keeps the three best, dropping the bottom-right corner.
std::vector<Detection> first_three(std::vector<Detection> detections) {
  detections.resize(3);
  return detections;
}

// Model order follows list order, so the detections of b come after those of a.
std::vector<Detection> with(std::vector<Detection> a, const std::vector<Detection>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DetectorTest, VerdictRules) {
  // Corner origins 768 apart across and 512 (or 704) down: 393,216 or 540,672 square pixels.
  // The guide frame holds 1,310,720, so the card spans exactly 30 % or about 41 % of it; the
  // symbol box (32..96 across) crosses the guide frame's left edge at 64.
  const geo::Rect guide{64, 0, 1280, 1024};
  // Class 1 is a symbol landmark and class 5 a card type, so each case with these two reports five
  // points and a type.
  const Detection crossing_symbol{1, 0.95f, 0.03125f, 0.4f};
  const Detection front_type{5, 0.8f, 0.5f, 0.5f};
  struct Case {
    const char* name;
    std::vector<Detection> detections;
    geo::Rect guide;
    int percent;
    bool valid;
  };
  // The percent cases treat a score as a whole percent: 0.59 counts as 58 and fails a 59 minimum,
  // while 0.595 passes 59 but not 60. A guide frame given with negative width is the same
  // rectangle as its positive form; one without width or height makes the verdict false.
  const std::vector<Case> cases = {
      {"card over 30 % with a box crossing the guide",
       with(corners(0.8125f), {crossing_symbol, front_type}), guide, 60, true},
      {"exactly 30 % is not enough", with(corners(0.625f), {crossing_symbol, front_type}), guide,
       60, false},
      {"every box inside the guide, however large",
       with(corners(0.8125f), {{1, 0.95f, 0.5f, 0.4f}, front_type}),
       {0, 0, side, side},
       60,
       false},
      {"one detection at 59 %", with(corners(0.8125f), {crossing_symbol, {5, 0.595f, 0.5f, 0.5f}}),
       guide, 60, false},
      {"60 % passes", with(corners(0.8125f), {crossing_symbol, {5, 0.6f, 0.5f, 0.5f}}), guide, 60,
       true},
      {"0.59 is 58 %, below 59", with(corners(0.8125f), {crossing_symbol, {5, 0.59f, 0.5f, 0.5f}}),
       guide, 59, false},
      {"0.595 is 59 %", with(corners(0.8125f), {crossing_symbol, {5, 0.595f, 0.5f, 0.5f}}), guide,
       59, true},
      {"a corner below the minimum", with(corners(0.8125f, 0.62f), {crossing_symbol, front_type}),
       guide, 60, false},
      {"three corners", with(first_three(corners(0.8125f)), {crossing_symbol, front_type}), guide,
       60, false},
      {"a guide frame without width",
       with(corners(0.8125f), {crossing_symbol, front_type}),
       {64, 0, 0, 1024},
       60,
       false},
      {"a guide frame without height",
       with(corners(0.8125f), {crossing_symbol, front_type}),
       {64, 0, 1280, 0},
       60,
       false},
      {"a guide frame of no size", with(corners(0.8125f), {crossing_symbol, front_type}),
       geo::Rect::zero(), 60, false},
      {"the same guide frame given from its right edge",
       with(corners(0.8125f), {crossing_symbol, front_type}),
       {1344, 0, -1280, 1024},
       60,
       true},
      {"no detections", {}, guide, 60, false},
  };
  // A fresh detector per case gets its own model and guide, and its first frame is admitted, so no
  // clock step is needed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->reports.clear();
    auto detector = detector_for(model_of(c.detections), c.guide, c.percent);
    feed(*detector);
    // One report per admitted frame, whether the verdict is true or false.
    ASSERT_EQ(delegate_->reports.size(), 1u);
    const auto& report = delegate_->reports[0];
    EXPECT_EQ(report.valid, c.valid);
    // The report hands back the very image given with the frame.
    EXPECT_TRUE(report.image.same_object(image_));
    // Classes 0 to 2 are landmarks and become points; any detection of class 3 or above gives the
    // report a type.
    const size_t landmarks = std::count_if(c.detections.begin(), c.detections.end(),
                                           [](const Detection& d) { return d.class_index < 3; });
    EXPECT_EQ(report.points.size(), landmarks);
    EXPECT_EQ(report.type.has_value(), landmarks < c.detections.size());
  }
}

TEST_F(DetectorTest, DebugOverlayLabelsEveryDetectionAndTheArena) {
  const Detection symbol{1, 0.95f, 0.03125f, 0.4f};
  const Detection front_type{5, 0.8f, 0.5f, 0.5f};
  const auto model = model_of(with(corners(0.8125f), {symbol, front_type}));
  auto parent = plat::ui::View::make({0, 0, side, side});
  auto detector = detector_for(model, {64, 0, 1280, 1024}, 60, parent);
  ASSERT_EQ(parent->subviews().size(), 1u);
  const auto overlay = parent->subviews()[0];
  EXPECT_EQ(overlay->frame(), parent->bounds());
  EXPECT_FALSE(overlay->translates_autoresizing_mask());

  detector->set_show_debug(true);
  for (int frame = 0; frame < 2; ++frame) {  // each frame replaces the previous annotations
    // An admitted frame must come at least 200 ms after the previous one, so every feed first
    // steps the clock.
    plat::clock::sim::advance(0.2);
    feed(*detector);
    // A label and a rectangle per detection, best first, then the arena label.
    ASSERT_EQ(overlay->subviews().size(), 2 * 6 + 1u);
  }
  const auto* first = dynamic_cast<const plat::ui::Label*>(overlay->subviews()[0].get());
  ASSERT_TRUE(first);
  // The label sits at its box's origin: 0.03125 and 0.4 of 1024 are 32 and 409.6.
  EXPECT_EQ(first->text(), "95% - symbol");
  EXPECT_NEAR(first->frame().origin.x, 32, 1e-3);
  EXPECT_NEAR(first->frame().origin.y, 409.6, 1e-3);
  // The symbol's rectangle, the subview right after its label, is drawn in cyan.
  EXPECT_EQ(overlay->subviews()[1]->layer()->border_color(), plat::gfx::Color::cyan());
  const auto* arena = dynamic_cast<const plat::ui::Label*>(overlay->subviews().back().get());
  ASSERT_TRUE(arena);
  // 540,672 of the guide frame's 1,310,720 square pixels is 41.25 %, shown as 41.
  EXPECT_EQ(arena->text(), "Percent arena card: 41%");
  EXPECT_EQ(arena->frame(), geo::Rect(512, 512 + 64.0 / 3, 64, 20));

  // With a guide frame of no size the arena label reads 0 %, just as a zero-size guide fails the
  // verdict in VerdictRules.
  detector->set_frame_correct(geo::Rect::zero());
  plat::clock::sim::advance(0.2);
  feed(*detector);
  EXPECT_EQ(dynamic_cast<const plat::ui::Label*>(overlay->subviews().back().get())->text(),
            "Percent arena card: 0%");

  // Turning debug off clears the overlay at the next admitted frame.
  detector->set_show_debug(false);
  plat::clock::sim::advance(0.2);
  feed(*detector);
  EXPECT_TRUE(overlay->subviews().empty());

  // Releasing the detector takes its overlay out of the parent once the main queue has run.
  detector.reset();
  MainLoop::drain();
  EXPECT_TRUE(parent->subviews().empty());
}

TEST_F(DetectorTest, LandmarksComeAsCornersThenFingersThenSymbolsAtTheirCentres) {
  // Model order is by score; the points regroup them. Boxes are 64 pixels wide: centre = +32.
  const std::vector<Detection> detections = {
      {1, 0.99f, 0.5f, 0.25f},     // symbol
      {0, 0.98f, 0.125f, 0.125f},  // corner
      {2, 0.97f, 0.25f, 0.5f},     // finger
      {0, 0.96f, 0.875f, 0.125f},  // corner
      {1, 0.95f, 0.5f, 0.75f},     // symbol
      {2, 0.94f, 0.75f, 0.5f},     // finger
  };
  auto detector = detector_for(model_of(detections), {0, 0, side, side});
  feed(*detector);
  ASSERT_EQ(delegate_->reports.size(), 1u);
  // Corners first, then fingers, then symbols, each in score order. The corner at (0.125, 0.125)
  // gives 128 + 32 = 160 both ways, the finger at (0.25, 0.5) gives (288, 544) and the symbol at
  // (0.5, 0.25) gives (544, 288).
  const std::vector<geo::Point> expected = {{160, 160}, {928, 160}, {288, 544},
                                            {800, 544}, {544, 288}, {544, 800}};
  ASSERT_EQ(delegate_->reports[0].points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(delegate_->reports[0].points[i].x, expected[i].x, 1e-3) << i;
    EXPECT_NEAR(delegate_->reports[0].points[i].y, expected[i].y, 1e-3) << i;
  }
  // No detection of class 3 or above, so no type.
  EXPECT_FALSE(delegate_->reports[0].type);
}

// Of two type detections, class 3 at 0.7 beats class 5 at 0.9; with no landmarks a report still
// comes, with no points.
TEST_F(DetectorTest, TheLeastConfidentCardTypeWins) {
  auto detector =
      detector_for(model_of({{5, 0.9f, 0.25f, 0.25f}, {3, 0.7f, 0.5f, 0.5f}}), {0, 0, side, side});
  feed(*detector);
  ASSERT_EQ(delegate_->reports.size(), 1u);
  EXPECT_EQ(delegate_->reports[0].type, "cmnd_mt");
  EXPECT_TRUE(delegate_->reports[0].points.empty());
}

TEST_F(DetectorTest, AdmitsOneFrameEvery200MillisecondsOfMonotonicTime) {
  auto detector = detector_for(model_of({{0, 0.9f, 0.25f, 0.25f}}), {0, 0, side, side});
  // 30 frames a second for one second: the first frame, then every sixth.
  for (int i = 0; i < 30; ++i) {
    feed(*detector);
    plat::clock::sim::advance(1.0 / 30);
  }
  // Frames come at i/30 s, and frames 0, 6, 12, 18 and 24 are admitted, each 200 ms after the
  // last.
  EXPECT_EQ(delegate_->reports.size(), 5u);

  delegate_->reports.clear();
  plat::clock::sim::advance(1);
  feed(*detector);  // admitted
  plat::clock::sim::advance(0.199);
  feed(*detector);  // 199 ms after: dropped
  plat::clock::sim::advance(0.001);
  feed(*detector);  // 200 ms after: admitted
  EXPECT_EQ(delegate_->reports.size(), 2u);

  // A wall clock set back by a minute does not hold the card detection up.
  plat::clock::sim::set_wall(plat::clock::date_now() + -60.0);
  plat::clock::sim::advance(0.2);
  feed(*detector);
  EXPECT_EQ(delegate_->reports.size(), 3u);
}

TEST_F(DetectorTest, WithoutAModelFramesAreAdmittedButNeverReported) {
  testing::write_model_pieces(model_of({{0, 0.9f, 0.25f, 0.25f}}), sandbox_.nested_bundle());
  // Removing one model piece leaves the detector without a usable model.
  std::filesystem::remove(sandbox_.nested_bundle() / "opencv_5.txt");
  // The capture starts before make, so the line make logs while failing to set up its model
  // handler is caught.
  plat::log::sim::Capture console;
  auto layer = plat::capture::PreviewLayer::make();
  auto detector = ObjectDetection::make(nullptr, {0, 0, side, side}, layer, 60);
  detector->set_delegate(delegate_);
  EXPECT_FALSE(detector->has_model_data_handler());
  EXPECT_TRUE(console.contains("khoi tao modelDataHandler"));
  feed(*detector);
  // The frame is taken but, with no model, no verdict is sent.
  EXPECT_TRUE(delegate_->reports.empty());
}

TEST_F(DetectorTest, AQueuedEvaluationOutlivesTheReleasedDetector) {
  auto detector = detector_for(model_of({{0, 0.9f, 0.25f, 0.25f}}), {0, 0, side, side});
  plat::dispatch::Queue::global(plat::dispatch::QoS::background)->sync([&] {
    detector->run_model_signle(*frame_, image_);
  });
  // Capture begins after the frame so that only output from the release is seen.
  plat::log::sim::Capture console;
  detector.reset();
  // The main-queue work the frame left behind still holds the detector, so releasing the test's
  // pointer does not end it.
  EXPECT_FALSE(console.contains("deinit ObjectTracking"));
  MainLoop::drain();
  EXPECT_EQ(delegate_->reports.size(), 1u);
  // Once that work has run and reported, the detector ends and prints its one line.
  EXPECT_EQ(console.printed(), std::vector<std::string>{"deinit ObjectTracking"});
}

// The frame path's queue is concurrent: its callers keep to one frame at a time, and frames one
// after another may come from any of its threads.
TEST_F(DetectorTest, FramesOneAfterAnotherMayComeFromDifferentThreads) {
  auto detector = detector_for(model_of({{0, 0.9f, 0.25f, 0.25f}}), {0, 0, side, side});
  // A plain thread outside any dispatch queue may hand in a frame; the next one, 200 ms later from
  // the background queue, is admitted too.
  std::thread([&] { detector->run_model_signle(*frame_, image_); }).join();
  plat::clock::sim::advance(0.2);
  feed(*detector);
  // The drain inside feed delivers the first frame's verdict as well as the second's.
  EXPECT_EQ(delegate_->reports.size(), 2u);
}

TEST_F(DetectorTest, AFrameEnteringWhileAnotherRunsAborts) {
  if (!plat::dispatch::thread_checks_enabled) GTEST_SKIP() << "built without thread checks";
  auto detector = detector_for(model_of({{0, 0.9f, 0.25f, 0.25f}}), {0, 0, side, side});
  // Two threads hand in frames without waiting for each other; the first overlap aborts.
  const auto frames_from_two_threads = [&] {
    // The deadline bounds the loop in case the two threads never overlap; then nothing aborts and
    // the death test fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto frames = [&] {
      while (std::chrono::steady_clock::now() < deadline) {
        detector->run_model_signle(*frame_, image_);
      }
    };
    std::thread other(frames);
    frames();
    other.join();
  };
  EXPECT_DEATH(frames_from_two_threads(),
               "ObjectDetection::run_model_signle: one frame at a time: entered while another "
               "thread is inside");
}

TEST_F(DetectorTest, MainQueueMembersAbortOffTheMainThread) {
  if (!plat::dispatch::thread_checks_enabled) GTEST_SKIP() << "built without thread checks";
  auto detector = detector_for(model_of({{0, 0.9f, 0.25f, 0.25f}}), {0, 0, side, side});
  const auto layer = plat::capture::PreviewLayer::make();
  struct Case {
    const char* call;
    std::function<void()> misuse;
  };
  // Each of these members, even a plain getter such as show_debug, checks that it runs on the main
  // queue.
  const std::vector<Case> cases = {
      {"ObjectDetection::make",
       [&] { ObjectDetection::make(nullptr, {0, 0, side, side}, layer, 60); }},
      {"ObjectDetection::set_delegate", [&] { detector->set_delegate(delegate_); }},
      {"ObjectDetection::show_debug", [&] { (void)detector->show_debug(); }},
      {"ObjectDetection::set_frame_correct", [&] { detector->set_frame_correct({0, 0, 1, 1}); }},
  };
  for (const auto& c : cases) {
    const auto on_the_frame_path = [&] {
      // Waiting on the semaphore keeps the death test's child from returning before the call
      // aborts on the queue's thread, which would end the child normally and fail the check.
      plat::dispatch::Semaphore done;
      plat::dispatch::Queue::global(plat::dispatch::QoS::background)->async([&] {
        c.misuse();
        done.signal();
      });
      done.wait();
    };
    EXPECT_DEATH(on_the_frame_path(), std::string(c.call) +
                                          ": main queue: called off the main thread, on queue "
                                          "'global.background'");
  }
}

TEST(ObjectDetection, AcceptsAMarkedFrontCardOnAPhonePreview) {
  CardModelSandbox sandbox;
  testing::write_model_pieces(tflite_gen::build_card_marker_model({}), sandbox.nested_bundle());
  // A portrait phone preview, aspect fill, over the 1280 x 720 back camera.
  auto layer = plat::capture::PreviewLayer::make();
  layer->set_bounds_size({375, 812});
  layer->set_gravity(plat::capture::Gravity::resize_aspect_fill);
  // The landscape camera picture sits on a portrait layer, so frame and layer coordinates differ,
  // and the points are checked in frame pixels.
  layer->set_format_size(geo::Size{1280, 720});
  // The card spans grid rows 5..20 and columns 6..23: on screen about 96..355 across and
  // 162..676 down. The guide frame is smaller, so the corner boxes cross it.
  auto detector = ObjectDetection::make(nullptr, {100, 200, 200, 400}, layer, 60);
  auto delegate = std::make_shared<RecordingDelegate>();
  detector->set_delegate(delegate);

  // Each marker gives a class, a grid row and a grid column; the coloured class 5 marker is the
  // card type reported as cccd_mt.
  const std::vector<tflite_gen::Marker> markers = {
      {0, 5, 6},   {0, 5, 23},  {0, 20, 6},
      {0, 20, 23}, {1, 12, 10}, {5, 8, 15, tflite_gen::Rgb{240, 0, 255}}};
  const cv::Mat scene =
      tflite_gen::card_scene(1280, 720, markers, tflite_gen::CellRange{5, 6, 20, 23});
  auto frame = testing::frame_buffer(scene, plat::gfx::PixelFormat::argb32);
  const auto image = testing::frame_image(scene);
  plat::dispatch::Queue::global(plat::dispatch::QoS::background)->sync([&] {
    detector->run_model_signle(*frame, image);
  });
  ASSERT_TRUE(MainLoop::run_until([&] { return !delegate->reports.empty(); }));

  const auto& report = delegate->reports[0];
  EXPECT_TRUE(report.valid);
  EXPECT_EQ(report.type, "cccd_mt");
  ASSERT_EQ(report.points.size(), 5u);
  // A grid cell's centre in frame pixels, 30 cells each way: row 5 and column 6 give (6.5 × 1280 /
  // 30, 5.5 × 720 / 30), about (277.33, 132).
  const auto centre = [](int row, int col) {
    return geo::Point{(col + 0.5) * 1280 / 30, (row + 0.5) * 720 / 30};
  };
  std::vector<geo::Point> expected_corners = {centre(5, 6), centre(5, 23), centre(20, 6),
                                              centre(20, 23)};
  // Corners may come in any order, so each is matched against the whole set; the symbol comes
  // fifth, after the corners.
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = report.points[i];
    EXPECT_TRUE(std::any_of(expected_corners.begin(), expected_corners.end(),
                            [&](const geo::Point& c) {
                              return std::abs(c.x - p.x) < 1e-3 && std::abs(c.y - p.y) < 1e-3;
                            }))
        << "point " << i << " (" << p.x << ", " << p.y << ")";
  }
  EXPECT_NEAR(report.points[4].x, centre(12, 10).x, 1e-3);
  EXPECT_NEAR(report.points[4].y, centre(12, 10).y, 1e-3);
}

}  // namespace
}  // namespace molk_zuzo
