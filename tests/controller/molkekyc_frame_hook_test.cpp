// The controller's frame hook and verdict gating, driven with frames handed to the hook as the
// engine's session queue would: real film frames through the real face detector, synthetic card
// scenes through the committed card model, scripted faces for the gating rules.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/capture/sources.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/face/scripted_detector.h>
#include <plat/face/sim.h>
#include <plat/fs/sim.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/log/log.h>
#include <plat/media/sim.h>

#include <molk_zuzo/molkekyc.h>

#include "card_model_fixture.h"
#include "card_scene.h"
#include "host_delegates.h"

namespace molk_zuzo {
namespace {

namespace capture = plat::capture;
namespace dispatch = plat::dispatch;
namespace face = plat::face;
namespace geo = plat::geo;
namespace gfx = plat::gfx;
using dispatch::MainLoop;
using testing::Host;

const std::string face_video = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

plat::media::SampleBufferRef frame_of(const cv::Mat& bgra, int index) {
  return plat::media::sim::make_video_buffer(gfx::PixelBuffer::from_mat(bgra.clone(), gfx::PixelFormat::bgra32),
                                             plat::media::Time::make(index, 30));
}

// Fine random detail: a sharp frame.
cv::Mat textured_bgra(int width, int height) {
  cv::Mat picture(height, width, CV_8UC4);
  cv::RNG(11).fill(picture, cv::RNG::UNIFORM, 0, 256);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.at<cv::Vec4b>(y, x)[3] = 255;
  return picture;
}

// One grey level: a blurred frame.
cv::Mat flat_bgra(int width, int height) { return cv::Mat(height, width, CV_8UC4, cv::Scalar(90, 90, 90, 255)); }

face::Face straight_face(geo::Rect frame) {
  face::Face f;
  f.frame = frame;
  f.euler_x = f.euler_y = f.euler_z = 0;
  f.left_eye_open = f.right_eye_open = 0.9;
  return f;
}

class FrameHookTest : public ::testing::Test {
 protected:
  FrameHookTest() {
    plat::clock::sim::use_virtual_time();
    engine_->set_device_position(capture::Position::back);
  }
  ~FrameHookTest() override {
    controller_.reset();
    MainLoop::drain();
    face::sim::reset();
    plat::clock::sim::reset();
  }

  // A controller in `type` mode whose detector exists, as after the session's running notice.
  void start_in(DetectType type, geo::Rect preview = {0, 0, 720, 1280},
                std::optional<geo::Rect> guide = std::nullopt) {
    controller_ = MOLKEKYC::make(preview, guide);
    host_ = Host::attached_to(*controller_);
    controller_->set_is_type(type);
    controller_->session_did_start(*engine_);
  }

  // The frame as the engine's session queue hands it over; the hook returns when its work is done.
  void hook(const plat::media::SampleBufferRef& frame) {
    engine_->session_queue()->sync(
        [&] { controller_->will_process_raw_video_sample_buffer(*engine_, frame, engine_->session_queue()); });
  }

  bool wait_for(const std::string& name, size_t count) {
    return MainLoop::run_until([&] { return host_->count(name) >= count; });
  }

  std::shared_ptr<CaptureEngine> engine_ = CaptureEngine::shared();
  std::shared_ptr<MOLKEKYC> controller_;
  std::shared_ptr<Host> host_;
};

// The face image as the straightforward way makes it: the frame in RGBA, turned a quarter turn
// clockwise (the mirror of the front camera is the image's orientation, not its pixels).
cv::Mat turned_rgba(const cv::Mat& bgra) {
  cv::Mat rgba, turned;
  cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
  cv::rotate(rgba, turned, cv::ROTATE_90_CLOCKWISE);
  return turned;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST_F(FrameHookTest, FilmFramesGetOneTurnedFaceVerdictEachMirroredForTheFrontCamera) {
  start_in(DetectType::face);
  auto source = capture::file_camera(face_video, capture::Mount::portrait_phone, false)();
  ASSERT_TRUE(source->open({.width = 1280, .height = 720}).ok());
  cv::Mat picture(720, 1280, CV_8UC4);
  std::vector<cv::Mat> expected;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(source->read_into(picture).ok());
    expected.push_back(turned_rgba(picture));
    engine_->set_device_position(i % 2 == 0 ? capture::Position::back : capture::Position::front);
    hook(frame_of(picture, i));
    ASSERT_TRUE(wait_for("face_detection_result", i + 1)) << "frame " << i;
  }
  source->close();

  const auto verdicts = host_->calls_named("face_detection_result");
  ASSERT_EQ(verdicts.size(), 6u);
  for (size_t i = 0; i < verdicts.size(); ++i) {
    ASSERT_TRUE(verdicts[i].image) << i;
    EXPECT_TRUE(verdicts[i].on_main);
    EXPECT_EQ(verdicts[i].image->size().width, 720) << i;
    EXPECT_EQ(verdicts[i].image->size().height, 1280) << i;
    EXPECT_EQ(verdicts[i].image->scale(), 1.0) << i;
    EXPECT_EQ(verdicts[i].image->orientation(), i % 2 == 0 ? gfx::Orientation::up : gfx::Orientation::up_mirrored)
        << i;
    const auto bitmap = verdicts[i].image->bitmap();
    ASSERT_TRUE(bitmap) << i;
    EXPECT_TRUE(same_pixels(bitmap->pixels(), expected[i])) << i;
  }
}

TEST_F(FrameHookTest, ABusyFaceDetectorGetsTheNewestFrameOnceItHasAnswered) {
  face::sim::set_backend(face::sim::Backend::scripted);
  const auto detector = face::sim::scripted();
  detector->hold(true);
  start_in(DetectType::face);

  for (int i = 0; i < 5; ++i) hook(frame_of(textured_bgra(320, 240), i));
  EXPECT_EQ(detector->submitted().size(), 1u);

  detector->release(1);
  ASSERT_TRUE(wait_for("face_detection_result", 1));
  hook(frame_of(textured_bgra(320, 240), 5));
  hook(frame_of(textured_bgra(320, 240), 6));
  EXPECT_EQ(detector->submitted().size(), 2u);
  EXPECT_EQ(host_->count("face_detection_result"), 1u);
}

// A restart's running notice replaces the face adapter while the old one still awaits an
// answer. The old adapter is gone by the time that answer comes, so it neither reaches the host
// nor frees the new adapter, which still gets one frame at a time.
TEST_F(FrameHookTest, AReplacedFaceAdaptersLateAnswerLeavesTheNewAdapterBusy) {
  face::sim::set_backend(face::sim::Backend::scripted);
  const auto detector = face::sim::scripted();
  detector->hold(true);
  start_in(DetectType::face);
  hook(frame_of(textured_bgra(320, 240), 0));
  controller_->session_did_start(*engine_);
  hook(frame_of(textured_bgra(320, 240), 1));
  ASSERT_EQ(detector->submitted().size(), 2u);

  plat::log::sim::Capture console;
  detector->release(1);  // the old adapter's answer, posted to the main queue
  MainLoop::drain();
  EXPECT_TRUE(console.contains("Self is nil!"));
  hook(frame_of(textured_bgra(320, 240), 2));
  EXPECT_EQ(detector->submitted().size(), 2u);
  EXPECT_EQ(host_->count("face_detection_result"), 0u);

  detector->release(1);
  ASSERT_TRUE(wait_for("face_detection_result", 1));
  hook(frame_of(textured_bgra(320, 240), 3));
  EXPECT_EQ(detector->submitted().size(), 3u);
}

TEST_F(FrameHookTest, ABlurredValidFaceStartsTheCountdownThatRelaxesTheThreshold) {
  face::sim::set_backend(face::sim::Backend::scripted);
  face::sim::scripted()->answer_with(
      [](const face::Input&) { return face::Answer::found({straight_face({100, 80, 60, 60})}); });
  start_in(DetectType::face, {0, 0, 240, 320});

  hook(frame_of(flat_bgra(320, 240), 0));
  ASSERT_TRUE(wait_for("face_detection_result", 1));
  EXPECT_FALSE(host_->calls_named("face_detection_result")[0].valid);
  MainLoop::advance(4.0);
  EXPECT_EQ(controller_->blur_threshold(), 10.0);
  MainLoop::advance(1.0);
  EXPECT_EQ(controller_->blur_threshold(), 4.0);

  hook(frame_of(textured_bgra(320, 240), 1));
  ASSERT_TRUE(wait_for("face_detection_result", 2));
  EXPECT_TRUE(host_->calls_named("face_detection_result")[1].valid);
  controller_->set_blur_threshold_max(12.0);
  EXPECT_EQ(controller_->blur_threshold(), 12.0);
}

TEST_F(FrameHookTest, AnInvalidFaceIsSentWithItsImageAndLeavesTheCountdownAlone) {
  face::sim::set_backend(face::sim::Backend::scripted);
  start_in(DetectType::face, {0, 0, 240, 320});
  hook(frame_of(flat_bgra(320, 240), 0));
  ASSERT_TRUE(wait_for("face_detection_result", 1));
  const auto verdict = host_->calls_named("face_detection_result")[0];
  EXPECT_FALSE(verdict.valid);
  EXPECT_TRUE(verdict.image);
  MainLoop::advance(6.0);
  EXPECT_EQ(controller_->blur_threshold(), 10.0);
}

TEST_F(FrameHookTest, NoVerdictReachesAReleasedControllersHost) {
  face::sim::set_backend(face::sim::Backend::scripted);
  face::sim::scripted()->hold(true);
  start_in(DetectType::face);
  hook(frame_of(textured_bgra(320, 240), 0));
  std::weak_ptr<MOLKEKYC> weak = controller_;
  controller_.reset();
  EXPECT_TRUE(weak.expired());
  face::sim::scripted()->hold(false);
  MainLoop::drain();
  MainLoop::advance(6.0);
  EXPECT_EQ(host_->names(), std::vector<std::string>{"camera_did_start"});
}

// A marked card scene through the committed card model.
class CardHookTest : public FrameHookTest {
 protected:
  CardHookTest() { plat::fs::sim::set_library_bundle(MOLK_RESOURCE_DIR); }

  // A front citizen card (corners, a symbol and the type marker) on a textured scene. Without a
  // camera format the preview maps the frame onto the whole 375 x 812 view, so the corner boxes
  // cross the guide frame (100, 200, 200, 400) and span more than 30 % of it.
  static cv::Mat card_scene_bgra(int marker_class = 5) {
    const std::vector<tflite_gen::Marker> markers = {
        {0, 5, 6}, {0, 5, 23}, {0, 20, 6}, {0, 20, 23}, {1, 12, 10}, {marker_class, 8, 15}};
    const cv::Mat rgb = tflite_gen::card_scene(1280, 720, markers, tflite_gen::CellRange{5, 6, 20, 23});
    cv::Mat noise(rgb.size(), CV_8UC3);
    cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 24);
    cv::Mat bgra;
    cv::cvtColor(rgb + noise, bgra, cv::COLOR_RGB2BGRA);
    return bgra;
  }

  testing::CardModelSandbox sandbox_;
};

TEST_F(CardHookTest, AMarkedFrontCardComesBackAlignedWithItsType) {
  start_in(DetectType::id_card, {0, 0, 375, 812}, geo::Rect{100, 200, 200, 400});
  hook(frame_of(card_scene_bgra(), 0));
  ASSERT_TRUE(wait_for("id_card_detection_result", 1));
  const auto verdict = host_->calls_named("id_card_detection_result")[0];
  ASSERT_TRUE(verdict.valid);
  ASSERT_TRUE(verdict.card);
  EXPECT_EQ(verdict.card->type, IdCardType::cccd_mt);
  EXPECT_EQ(verdict.card->image.size().width, 1280);
  EXPECT_EQ(verdict.card->image.size().height, 1280 * 58 / 84);
}

// Face mode, then card mode on the next start of the session: the card detector joins the face
// adapter, and each frame reaches both.
TEST_F(CardHookTest, AfterFaceModeTheCardModeStartFeedsBothDetectors) {
  face::sim::set_backend(face::sim::Backend::scripted);
  const auto faces = face::sim::scripted();
  start_in(DetectType::face, {0, 0, 375, 812}, geo::Rect{100, 200, 200, 400});
  hook(frame_of(card_scene_bgra(), 0));
  ASSERT_TRUE(wait_for("face_detection_result", 1));
  EXPECT_EQ(host_->count("id_card_detection_result"), 0u);

  controller_->set_is_type(DetectType::id_card);
  controller_->session_did_start(*engine_);
  hook(frame_of(card_scene_bgra(), 1));
  ASSERT_TRUE(wait_for("id_card_detection_result", 1));
  ASSERT_TRUE(wait_for("face_detection_result", 2));
  EXPECT_EQ(faces->submitted().size(), 2u);
  const auto card = host_->calls_named("id_card_detection_result")[0];
  ASSERT_TRUE(card.valid && card.card);
  EXPECT_EQ(card.card->type, IdCardType::cccd_mt);
}

TEST_F(CardHookTest, CardFramesAreAdmittedAtMostEvery200Milliseconds) {
  start_in(DetectType::id_card, {0, 0, 375, 812}, geo::Rect{100, 200, 200, 400});
  for (int i = 0; i < 3; ++i) hook(frame_of(card_scene_bgra(), i));
  ASSERT_TRUE(wait_for("id_card_detection_result", 1));
  MainLoop::drain();
  EXPECT_EQ(host_->count("id_card_detection_result"), 1u);
  MainLoop::advance(0.2);
  hook(frame_of(card_scene_bgra(), 3));
  ASSERT_TRUE(wait_for("id_card_detection_result", 2));
}

// While the main queue is busy the card detector's answers wait there, each with its frame
// image: the detector takes no new frame until its answer has been handed on, so one waits.
TEST_F(CardHookTest, WhileTheMainQueueIsBusyOneCardAnswerWaitsThere) {
  start_in(DetectType::id_card, {0, 0, 375, 812}, geo::Rect{100, 200, 200, 400});
  for (int i = 0; i < 4; ++i) {
    hook(frame_of(card_scene_bgra(), i));
    plat::clock::sim::advance(0.2);
  }
  MainLoop::drain();
  EXPECT_EQ(host_->count("id_card_detection_result"), 1u);
  hook(frame_of(card_scene_bgra(), 4));
  ASSERT_TRUE(wait_for("id_card_detection_result", 2));
}

}  // namespace
}  // namespace molk_zuzo
