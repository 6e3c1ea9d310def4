// Photos for the host: the shutter sound, one photo per request in request order, turned a
// quarter clockwise and mirrored, from the shared engine over the synthetic cameras.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <plat/capture/sim.h>
#include <plat/capture/sources.h>
#include <plat/clock/sim.h>
#include <plat/face/sim.h>
#include <plat/gfx/upright_pixels.h>
#include <plat/sound/system_sound.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/molkekyc.h>

#include "host_delegates.h"

namespace molk_zuzo {
namespace {

namespace capture = plat::capture;
using testing::Host;

// Shutter sound id that each take_photo call is expected to play.
constexpr plat::sound::Id camera_shutter{1108};

// The first `count` pictures a synthetic camera delivers at 1280 x 720, RGBA.
std::vector<cv::Mat> synthetic_frames(int count) {
  // A fresh source from the synthetic camera; the test relies on its first frames matching, in
  // order, the first frames each simulated device emits.
  auto source = capture::synthetic_camera()();
  EXPECT_TRUE(source->open({1280, 720, 30}).ok());
  std::vector<cv::Mat> frames;
  for (int i = 0; i < count; ++i) {
    cv::Mat bgra(720, 1280, CV_8UC4), rgba;
    EXPECT_TRUE(source->read_into(bgra).ok());
    cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
    // rgba is declared inside the loop, so each pushed header keeps its own pixel buffer; reusing
    // one Mat would let cvtColor overwrite the earlier frames.
    frames.push_back(rgba);
  }
  source->close();
  return frames;
}

// The photo as it shows upright.
cv::Mat shown(const plat::gfx::Image& photo) {
  // Applies the photo's orientation to the stored bitmap, so comparisons are made on the picture
  // as displayed.
  return plat::gfx::upright_pixels(photo.bitmap()->pixels(), photo.orientation());
}

// Mean difference per pixel of the 8 x 8 block means: the synthetic picture's fine checkerboard
// is smoothed by JPEG, its block means are kept.
double block_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat a_blocks, b_blocks;
  // INTER_AREA averages each 8 x 8 block, so a 1280-row, 720-column image becomes 160 rows by 90
  // columns; integer division drops any partial block.
  cv::resize(a, a_blocks, {a.cols / 8, a.rows / 8}, 0, 0, cv::INTER_AREA);
  cv::resize(b, b_blocks, {b.cols / 8, b.rows / 8}, 0, 0, cv::INTER_AREA);
  // a and b must share size and type. NORM_L1 sums over every channel while total() counts pixels,
  // so a uniform difference of 2 in each of four channels gives 8.
  return cv::norm(a_blocks, b_blocks, cv::NORM_L1) / a_blocks.total();
}

class PhotoTest : public plat::testing::CaptureTest {
 protected:
  PhotoTest() { plat::face::sim::set_backend(plat::face::sim::Backend::scripted); }
  // Stops and releases before the sims are reset, settling after each step so work queued by stop
  // or release finishes first.
  ~PhotoTest() override {
    engine_->stop();
    settle();
    controller_.reset();
    settle();
    plat::face::sim::reset();
    plat::sound::sim::reset();
  }

  void start(capture::Position position) {
    engine_->set_device_position(position);
    controller_ = MOLKEKYC::make({0, 0, 360, 640});
    host_ = Host::attached_to(*controller_);
    controller_->set_is_type(DetectType::face);
    controller_->start_session();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(engine_->is_running());
  }
  // Advances the simulated clock by one frame at 30 per second, then emits one frame from
  // camera_id_, which must name the camera for the position given to start.
  void capture_frame() {
    plat::clock::sim::advance(1.0 / 30);
    capture::sim::emit(*capture::sim::Registry::device(camera_id_));
    ASSERT_TRUE(settle());
  }

  const std::shared_ptr<CaptureEngine> engine_ = CaptureEngine::shared();
  std::string camera_id_ = "back-camera";
  std::shared_ptr<MOLKEKYC> controller_;
  std::shared_ptr<Host> host_;
};

TEST_F(PhotoTest, EachRequestGivesOnePhotoInOrderTurnedAndMirroredWhicheverCamera) {
  const auto frames = synthetic_frames(2);
  // Turned a quarter clockwise, then mirrored left-right: the frame transposed.
  std::vector<cv::Mat> expected(2);
  // Transposing maps pixel (r, c) to (c, r), the same as a quarter turn clockwise followed by a
  // left-right mirror.
  for (int i = 0; i < 2; ++i) cv::transpose(frames[i], expected[i]);
  for (const auto& [position, camera] : {std::pair{capture::Position::back, "back-camera"},
                                         std::pair{capture::Position::front, "front-camera"}}) {
    SCOPED_TRACE(camera);
    camera_id_ = camera;
    start(position);
    capture_frame();
    controller_->take_photo();
    capture_frame();
    // No frame arrives between these two requests, so both are expected to use frame 1, hence
    // taken_from {0, 1, 1}.
    controller_->take_photo();
    controller_->take_photo();
    ASSERT_TRUE(settle());

    const auto photos = host_->calls_named("face_detection_capture_photo");
    ASSERT_EQ(photos.size(), 3u);
    const int taken_from[] = {0, 1, 1};
    for (size_t i = 0; i < photos.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(photos[i].on_main);
      const plat::gfx::Image& photo = *photos[i].image;
      EXPECT_EQ(photo.size(), (plat::geo::Size{720, 1280}));
      const cv::Mat upright = shown(photo);
      const int own = taken_from[i];
      EXPECT_LT(block_difference(upright, expected[own]), 8);
      // The frame number stamped at the frame's top-left tells the two frames apart.
      const cv::Rect stamp(0, 0, 60, 300);
      EXPECT_LT(block_difference(upright(stamp), expected[own](stamp)),
                block_difference(upright(stamp), expected[1 - own](stamp)));
    }
    // One shutter sound per request, three in all.
    EXPECT_EQ(plat::sound::sim::played(), std::vector<plat::sound::Id>(3, camera_shutter));
    // Torn down inside the loop so the front camera starts with a new controller and an empty
    // sound log.
    engine_->stop();
    ASSERT_TRUE(settle());
    controller_.reset();
    ASSERT_TRUE(settle());
    plat::sound::sim::reset();
  }
}

TEST_F(PhotoTest, BeforeASessionRunsTheShutterSoundsAndNothingArrives) {
  controller_ = MOLKEKYC::make({0, 0, 360, 640});
  host_ = Host::attached_to(*controller_);
  // No session has started: the shutter still plays, but no photo is delivered.
  controller_->take_photo();
  ASSERT_TRUE(settle());
  EXPECT_EQ(plat::sound::sim::played(), std::vector<plat::sound::Id>{camera_shutter});
  EXPECT_EQ(host_->count("face_detection_capture_photo"), 0u);
}

TEST_F(PhotoTest, WithoutAFrameOrAFaceDelegateNothingArrives) {
  start(capture::Position::back);
  // No frame has been emitted yet, so this request delivers nothing.
  controller_->take_photo();
  ASSERT_TRUE(settle());
  capture_frame();
  // Clearing the face delegate stops delivery even though a frame now exists; both requests still
  // play the shutter, giving two sounds.
  controller_->set_face_detector_delegate({});
  controller_->take_photo();
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("face_detection_capture_photo"), 0u);
  EXPECT_EQ(plat::sound::sim::played().size(), 2u);
}

}  // namespace
}  // namespace molk_zuzo
