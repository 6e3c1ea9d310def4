/*
 * Tests photo taking through the engine's own start and stop instead of hand-installed sessions.
 * The fixture registers the video and photo logs, starts the engine in a chosen capture mode, and
 * produces frames by advancing the simulated clock by one thirtieth of a second and emitting from
 * the current device. The tests cover photos from video before the start and before and after the
 * first frame, clearing of kept frames on stop, photo mode with its free-space check, and delivery
 * of metadata objects from the output that the set-up creates.
 */
#include <gtest/gtest.h>

#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/fs/sim.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>

#include "engine_under_test.h"
#include "photo_recorders.h"

namespace molk_zuzo {
namespace {

class RecordingObjects : public CaptureEngineMetadataOutputObjectsDelegate {
 public:
  void metadata_output_objects(CaptureEngine&,
                               const std::vector<plat::capture::MetadataObject>& objects) override {
    // Stores every batch as delivered, so both the batch count and the objects in each batch can
    // be checked.
    deliveries.push_back(objects);
  }
  std::vector<std::vector<plat::capture::MetadataObject>> deliveries;
};

class PhotosOfARunningEngine : public plat::testing::CaptureTest {
 protected:
  PhotosOfARunningEngine() {
    engine_->set_video_delegate(video_log_);
    engine_->set_photo_delegate(photo_log_);
    photo_log_->expected_configuration = engine_->photo_configuration();
  }
  ~PhotosOfARunningEngine() override {
    // Stopping and settling here lets queued engine work finish while the logs still exist.
    engine_->stop();
    settle();
  }

  void start(CaptureEngineCaptureMode mode) {
    engine_->set_capture_mode(mode);
    ASSERT_TRUE(engine_->start().ok());
    ASSERT_TRUE(settle());
  }
  void capture_frame() {
    // Advancing the clock first gives each emitted frame a later time than the one before.
    plat::clock::sim::advance(1.0 / 30);
    plat::capture::sim::emit(*engine_->current_device());
    ASSERT_TRUE(settle());
  }

  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  const std::shared_ptr<testing::PhotoFromVideoLog> video_log_ =
      std::make_shared<testing::PhotoFromVideoLog>();
  const std::shared_ptr<testing::PhotoOutputLog> photo_log_ =
      std::make_shared<testing::PhotoOutputLog>();
};

TEST_F(PhotosOfARunningEngine, PhotoFromVideoBeforeTheStartBeforeTheFirstFrameAndAfterIt) {
  engine_->capture_photo_from_video();
  ASSERT_TRUE(settle());
  // Before start, a request gives no delivery at all, not even nullopt.
  EXPECT_TRUE(video_log_->photos.empty());

  start(CaptureEngineCaptureMode::video_without_audio);
  engine_->capture_photo_from_video();
  ASSERT_TRUE(settle());
  capture_frame();
  engine_->capture_photo_from_video();
  ASSERT_TRUE(settle());

  ASSERT_EQ(video_log_->photos.size(), 2u);
  EXPECT_FALSE(video_log_->photos[0].has_value());
  ASSERT_TRUE(video_log_->photos[1].has_value());
  const auto jpeg = plat::base::lookup(*video_log_->photos[1], CaptureEnginePhotoJPEGKey);
  ASSERT_TRUE(jpeg && jpeg->as_data());
  const auto picture = plat::gfx::Image::from_data(*jpeg->as_data());
  ASSERT_TRUE(picture.has_value());
  const auto frame = engine_->last_video_frame()->image_buffer();
  // The JPEG has the pixel size of the kept frame's image buffer.
  EXPECT_EQ(picture->size(), (plat::geo::Size{double(frame->width()), double(frame->height())}));
}

TEST_F(PhotosOfARunningEngine, AfterARestartNoFrameOfTheEarlierSessionRemains) {
  start(CaptureEngineCaptureMode::video);
  // The microphone frame is emitted so that an audio frame is kept as well, which lets the stop be
  // shown to clear it.
  plat::capture::sim::emit(*microphone());
  capture_frame();
  ASSERT_NE(engine_->last_video_frame(), nullptr);
  ASSERT_NE(engine_->last_audio_frame(), nullptr);
  engine_->stop();
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->last_video_frame(), nullptr);
  EXPECT_EQ(engine_->last_audio_frame(), nullptr);

  ASSERT_TRUE(engine_->start().ok());
  ASSERT_TRUE(settle());
  engine_->capture_photo_from_video();
  ASSERT_TRUE(settle());
  ASSERT_EQ(video_log_->photos.size(), 1u);
  // After the restart no frame has arrived yet, so the photo is nullopt instead of a frame from
  // the earlier session.
  EXPECT_FALSE(video_log_->photos[0].has_value());
}

TEST_F(PhotosOfARunningEngine, PhotoModeTakesPhotosThroughThePhotoOutput) {
  start(CaptureEngineCaptureMode::photo);
  ASSERT_NE(engine_->photo_output(), nullptr);
  plat::fs::sim::set_free_bytes(CaptureEngine::minimum_free_bytes);
  // Exactly minimum_free_bytes is not enough. Only one byte more allows a photo, so the check is
  // strictly greater.
  EXPECT_FALSE(engine_->can_capture_photo());
  plat::fs::sim::set_free_bytes(CaptureEngine::minimum_free_bytes + 1);
  EXPECT_TRUE(engine_->can_capture_photo());
  capture_frame();
  engine_->capture_photo();
  ASSERT_TRUE(settle());
  EXPECT_EQ(photo_log_->notices,
            (std::vector<std::string>{"will begin", "will capture", "did capture",
                                      "did finish processing", "did complete"}));
  ASSERT_EQ(photo_log_->photo_dicts.size(), 1u);
  EXPECT_TRUE(
      plat::base::lookup(photo_log_->photo_dicts[0], CaptureEnginePhotoFileDataKey).has_value());
}

TEST_F(PhotosOfARunningEngine, MetadataObjectsOfTheSetUpsOutputReachTheDelegate) {
  const auto objects = std::make_shared<RecordingObjects>();
  engine_->set_metadata_objects_delegate(objects);
  // Only objects of the listed types are requested from the metadata output.
  engine_->set_metadata_object_types(std::vector<std::string>{"face"});
  start(CaptureEngineCaptureMode::video_without_audio);
  ASSERT_NE(engine_->metadata_output(), nullptr);
  plat::capture::sim::emit_metadata_objects(*engine_->metadata_output(),
                                            {{"face", {0.25, 0.25, 0.5, 0.5}}});
  ASSERT_TRUE(settle());
  ASSERT_EQ(objects->deliveries.size(), 1u);
  ASSERT_EQ(objects->deliveries[0].size(), 1u);
  // The bounds are expected to have been converted through the preview layer from metadata
  // coordinates to layer coordinates.
  EXPECT_EQ(objects->deliveries[0][0].bounds,
            engine_->preview_layer()->layer_rect_for_metadata_rect({0.25, 0.25, 0.5, 0.5}));
}

}  // namespace
}  // namespace molk_zuzo
