/*
 * Tests for the photo-output path: capture_photo on an engine whose capture session, photo output
 * and device are set up by the fixture. A PhotoOutputLog records each delegate notice by name,
 * along with its settings and the photo dictionaries. The tests check the order of the notices,
 * the TIFF entries in the dictionary and in the file's EXIF data, the cases where nothing is
 * requested, flash selection, and concurrent replacement of the output and session while another
 * thread asks for photos.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <plat/capture/sim.h>
#include <plat/clock/date.h>
#include <plat/imageio/property_keys.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/exif_probe.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>
#include <molk_zuzo/capture_engine/capture_engine_project_address.h>
#include <molk_zuzo/capture_engine/date_text.h>

#include "engine_under_test.h"
#include "photo_recorders.h"

namespace molk_zuzo {
namespace {

namespace key = plat::imageio::key;
using plat::capture::FlashMode;

// A photo configuration that cannot make a settings dictionary.
class NoSettings : public CaptureEnginePhotoConfiguration {
 public:
  // Returning nullopt gives capture_photo no settings to request a photo with.
  std::optional<plat::base::Dict> avcapture_dictionary() override { return std::nullopt; }
};

class EnginePhotoOutput : public plat::testing::CaptureTest {
 protected:
  EnginePhotoOutput() {
    engine_->set_photo_delegate(log_);
    // The log compares every configuration it receives against this object, so it must be set
    // before any capture.
    log_->expected_configuration = engine_->photo_configuration();
  }

  // A running capture session on `camera` with the photo output, installed in the engine as
  // its set-up would, and one frame captured.
  void run_with_photo_output(plat::capture::DevicePtr camera) {
    session_->begin_configuration();
    // The 1280 x 720 preset is what the later size check on the decoded file expects.
    session_->set_preset(plat::capture::Preset::hd1280x720());
    session_->add_input(*plat::capture::DeviceInput::make(camera));
    session_->add_output(output_);
    session_->commit_configuration();
    engine_->on_session_queue([&] {
      // These three are set on the session queue, where the engine keeps them.
      engine_->set_capture_session(session_);
      engine_->set_photo_output(output_);
      engine_->set_current_device(camera);
    });
    session_->start_running();
    // One frame is emitted so that the session has produced output before a photo is asked for.
    plat::capture::sim::emit(*camera, 1);
    ASSERT_TRUE(settle());
  }

  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  const std::shared_ptr<testing::PhotoOutputLog> log_ =
      std::make_shared<testing::PhotoOutputLog>();
  const plat::capture::SessionPtr session_ = plat::capture::Session::make();
  const std::shared_ptr<plat::capture::PhotoOutput> output_ = plat::capture::PhotoOutput::make();
};

TEST_F(EnginePhotoOutput, StepsReachThePhotoDelegateInOrderWithThePhotoDictionary) {
  run_with_photo_output(back_camera());
  engine_->capture_photo();
  ASSERT_TRUE(settle());
  EXPECT_EQ(log_->notices, (std::vector<std::string>{"will begin", "will capture", "did capture",
                                                     "did finish processing", "did complete"}));
  EXPECT_TRUE(log_->all_on_main);
  // Every notice was given the engine's own configuration object, compared by address.
  EXPECT_TRUE(log_->configuration_is_the_engines);
  ASSERT_EQ(log_->photo_dicts.size(), 1u);
  const plat::base::Dict& photo = log_->photo_dicts[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : photo) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      std::string(key::tiff_artist), std::string(CaptureEnginePhotoFileDataKey),
                      std::string(CaptureEnginePhotoMetadataKey), std::string(key::tiff_date_time),
                      std::string(key::tiff_software)}));
  EXPECT_EQ(*plat::base::lookup(photo, key::tiff_software), plat::base::Value("CaptureEngine"));
  EXPECT_EQ(*plat::base::lookup(photo, key::tiff_artist),
            plat::base::Value(capture_engine_project_address));
  EXPECT_EQ(*plat::base::lookup(photo, key::tiff_date_time),
            plat::base::Value(iso8601_text(plat::clock::date_now())));
  const auto file_data = plat::base::lookup(photo, CaptureEnginePhotoFileDataKey)->as_data();
  const auto picture = plat::gfx::Image::from_data(*file_data);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->size(), (plat::geo::Size{1280, 720}));
  // A host that saves the file data keeps the TIFF entries.
  ASSERT_TRUE(plat::testing::has_exif(*file_data));
  const auto text = [&](ExifTag tag) { return plat::testing::exif_text(*file_data, tag); };
  EXPECT_EQ(text(EXIF_TAG_SOFTWARE), "CaptureEngine");
  EXPECT_EQ(text(EXIF_TAG_ARTIST), capture_engine_project_address);
  EXPECT_EQ(text(EXIF_TAG_DATE_TIME), iso8601_text(plat::clock::date_now()));
}

TEST_F(EnginePhotoOutput, NothingHappensWithoutOutputConnectionOrSettings) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no photo output", [&] { engine_->on_session_queue([&] { engine_->set_photo_output(nullptr); }); }},
      {"output without camera",
       [&] {
         engine_->on_session_queue(
             [&] { engine_->set_photo_output(plat::capture::PhotoOutput::make()); });
       }},
      {"no settings dictionary",
       [&] { engine_->set_photo_configuration(std::make_shared<NoSettings>()); }},
  };
  run_with_photo_output(back_camera());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    engine_->capture_photo();
    ASSERT_TRUE(settle());
    // No notice at all may arrive in any of these cases.
    EXPECT_TRUE(log_->notices.empty());
  }
}

TEST_F(EnginePhotoOutput, FlashModeIsAskedForOnlyWhenTheCameraHasAnAvailableFlash) {
  auto spec = plat::capture::DeviceSpec::camera("flash-camera", plat::capture::Position::back,
                                                plat::capture::synthetic_camera());
  // Manual emission means frames appear only when emit is called.
  spec.emission = plat::capture::Emission::manual;
  spec.capabilities.flash = true;
  plat::capture::sim::Registry::install({spec});
  const auto camera = plat::capture::sim::Registry::device("flash-camera");
  run_with_photo_output(camera);
  engine_->photo_configuration()->set_flash_mode(FlashMode::on);
  engine_->photo_configuration()->set_high_resolution_enabled(true);

  plat::capture::sim::set_flash_available(*camera, false);
  engine_->capture_photo();
  ASSERT_TRUE(settle());
  plat::capture::sim::set_flash_available(*camera, true);
  engine_->capture_photo();
  ASSERT_TRUE(settle());
  // Two captures, each with four notices that carry settings ("did complete" carries none), give
  // eight recorded flash modes.
  ASSERT_EQ(log_->flash_modes.size(), 8u);
  // The first capture ran while the flash was unavailable, so off was requested despite the
  // configured on.
  EXPECT_EQ(log_->flash_modes.front(), FlashMode::off);
  EXPECT_EQ(log_->flash_modes.back(), FlashMode::on);
  EXPECT_TRUE(output_->is_high_resolution_capture_enabled());
}

// The photo output and the capture session are replaced on the session queue while another
// thread asks for photos and for the readiness test: every read is a whole copy.
TEST_F(EnginePhotoOutput, CallersThreadReadsOutputAndSessionWhileTheSessionQueueReplacesThem) {
  run_with_photo_output(back_camera());
  std::atomic<bool> done{false};
  std::thread caller([&] {
    for (int i = 0; i < 300; ++i) {
      engine_->capture_photo();
      (void)engine_->can_capture_photo();
    }
    done = true;
  });
  for (int round = 0; !done; ++round) {
    // Odd rounds restore the real output and session. Even rounds remove the output and install an
    // empty session. The closure holds its own engine pointer.
    engine_->execute_closure_async_on_session_queue_if_necessary([engine = engine_, round, this] {
      engine->set_photo_output(round % 2 ? output_ : nullptr);
      engine->set_capture_session(round % 2 ? session_ : plat::capture::Session::make());
    });
    // Waiting for an empty closure makes each round finish on the session queue before the next
    // one is queued.
    engine_->on_session_queue([] {});
  }
  caller.join();
  ASSERT_TRUE(settle());
  // Each capture gives either all five notices or none, so the total must be a multiple of five.
  EXPECT_EQ(log_->notices.size() % 5, 0u);
}

}  // namespace
}  // namespace molk_zuzo
