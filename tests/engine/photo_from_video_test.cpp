/*
 * Tests for taking a photo from the video stream rather than the photo output, using simulated
 * graphics, image I/O and clock back ends. Each test stores a synthetic frame in the engine on its
 * session queue, calls capture_photo_from_video, waits for the queues to settle, and then inspects
 * what the video delegate log received on the main queue. The delivered dictionary can hold
 * metadata, a full JPEG and a cropped JPEG, and the tests check when each of these is present. The
 * fixture's destructor resets the simulated graphics and image I/O state, so that failures
 * injected in one test do not carry over to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <string>
#include <thread>

#include <opencv2/imgproc.hpp>

#include <plat/clock/date.h>
#include <plat/clock/sim.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/sim.h>
#include <plat/imageio/property_keys.h>
#include <plat/imageio/sim.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>
#include <molk_zuzo/capture_engine/capture_engine_project_address.h>
#include <molk_zuzo/capture_engine/date_text.h>

#include "engine_under_test.h"
#include "photo_recorders.h"

namespace molk_zuzo {
namespace {

namespace key = plat::imageio::key;
using AspectRatio = CaptureEngineConfiguration::AspectRatio;

// A smooth picture, RGBA: red grows down the rows, green across the columns.
cv::Mat gradient(int width, int height) {
  cv::Mat rgba(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.at<cv::Vec4b>(y, x) = {static_cast<uchar>(y * 255 / height),
                                  static_cast<uchar>(x * 255 / width), 90, 255};
  return rgba;
}

std::shared_ptr<plat::gfx::PixelBuffer> bgra_buffer(const cv::Mat& rgba) {
  cv::Mat bgra;
  // The pixel buffer is declared bgra32, so the RGBA channels are swapped into that order first.
  // Without the swap, red and blue would trade places in every JPEG that is decoded later.
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  return plat::gfx::PixelBuffer::from_mat(bgra, plat::gfx::PixelFormat::bgra32);
}

plat::media::SampleBufferRef frame_of(const cv::Mat& rgba) {
  // Wraps the picture as one video sample at 30 frames per second. Its format description carries
  // the same pixel format and size as the buffer.
  return plat::media::SampleBuffer::make_video(
      bgra_buffer(rgba),
      plat::media::FormatDescription::make_video(
          static_cast<uint32_t>(plat::gfx::PixelFormat::bgra32), {rgba.cols, rgba.rows}),
      {plat::media::Time::make(1, 30), plat::media::Time::make(0, 30),
       plat::media::Time::invalid()});
}

std::optional<cv::Mat> jpeg_pixels(const plat::base::Dict& photo, std::string_view entry) {
  // Each step is optional, so a missing entry, a value that is not data, or bytes that do not
  // decode as an image all give nullopt.
  const auto value = plat::base::lookup(photo, entry);
  const auto data = value ? value->as_data() : std::nullopt;
  const auto image = data ? plat::gfx::Image::from_data(*data) : std::nullopt;
  if (!image) return std::nullopt;
  return plat::gfx::to_mat(*image);
}

// Mean difference per channel value of two equally sized RGBA pictures.
double mean_difference(const cv::Mat& a, const cv::Mat& b) {
  EXPECT_EQ(a.size(), b.size());
  // cv::norm requires equal sizes. Returning infinity makes the caller's EXPECT_LT fail as well,
  // instead of OpenCV raising an error.
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  // Takes the L1 norm over every channel of every pixel and divides by the count of channel
  // values. The tests then accept below 2 to allow for JPEG loss.
  return cv::norm(a, b, cv::NORM_L1) / (a.total() * 4.0);
}

std::vector<std::string> keys_of(const plat::base::Dict& dict) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : dict) keys.push_back(k);
  return keys;
}

class PhotoFromVideo : public plat::testing::CaptureTest {
 protected:
  // The members are initialised in declaration order before this body runs, so engine_ and log_
  // already exist here. The recording session installed here is what lets a photo be delivered at
  // all (see the first test).
  PhotoFromVideo() {
    engine_->set_video_delegate(log_);
    engine_->on_session_queue(
        [&] { engine_->set_recording_session(CaptureEngineSession::make()); });
  }
  ~PhotoFromVideo() override {
    // Clears any failure injection or GPU switch that a test set, so that the next test starts
    // from the defaults.
    plat::gfx::sim::reset();
    plat::imageio::sim::reset();
  }

  void keep_frame(plat::media::SampleBufferRef frame) {
    // The closure captures frame by reference, so it relies on on_session_queue having run it
    // before this method returns.
    engine_->on_session_queue([&] { engine_->set_last_video_frame(std::move(frame)); });
  }
  // Takes one photo and waits for every delivery.
  void take_photo() {
    engine_->capture_photo_from_video();
    // An ASSERT inside a void helper only returns from the helper. Callers therefore check the
    // delivery count again themselves.
    ASSERT_TRUE(settle());
  }

  const cv::Mat picture_ = gradient(1280, 720);
  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  const std::shared_ptr<testing::PhotoFromVideoLog> log_ =
      std::make_shared<testing::PhotoFromVideoLog>();
};

TEST_F(PhotoFromVideo, NothingIsDeliveredWithoutARecordingSession) {
  keep_frame(frame_of(picture_));
  // The frame is kept before the session is removed, so the missing delivery is due to the absent
  // session and not to the absent frame.
  engine_->on_session_queue([&] { engine_->set_recording_session(nullptr); });
  take_photo();
  EXPECT_TRUE(log_->photos.empty());
}

TEST_F(PhotoFromVideo, BeforeTheFirstFrameTheDictionaryIsAbsent) {
  // No frame has been kept, yet the delegate is still called once, with nullopt instead of a
  // dictionary.
  take_photo();
  ASSERT_EQ(log_->photos.size(), 1u);
  EXPECT_FALSE(log_->photos[0].has_value());
  EXPECT_TRUE(log_->all_on_main);
}

TEST_F(PhotoFromVideo, FrameGivesMetadataJpegAndCroppedJpeg) {
  // Only the propagating attachment should reach the metadata. "Private" is marked
  // should_not_propagate and is expected to be left out.
  keep_frame(frame_of(picture_)
                 ->with_attachment("Exposure", 0.01, plat::media::AttachmentMode::should_propagate)
                 ->with_attachment("Private", 1, plat::media::AttachmentMode::should_not_propagate));
  take_photo();
  ASSERT_EQ(log_->photos.size(), 1u);
  ASSERT_TRUE(log_->photos[0].has_value());
  const plat::base::Dict& photo = *log_->photos[0];
  // The vectors are compared in order, so this pins both which keys are present and the order in
  // which the dictionary iterates them.
  EXPECT_EQ(keys_of(photo),
            (std::vector<std::string>{std::string(CaptureEnginePhotoCroppedJPEGKey),
                                      std::string(CaptureEnginePhotoJPEGKey),
                                      std::string(CaptureEnginePhotoMetadataKey)}));
  const plat::base::Dict tiff{
      {std::string(key::tiff_software), "CaptureEngine"},
      {std::string(key::tiff_artist), capture_engine_project_address},
      {std::string(key::tiff_date_time), iso8601_text(plat::clock::date_now())}};
  EXPECT_EQ(*plat::base::lookup(photo, CaptureEnginePhotoMetadataKey),
            plat::base::Value(plat::base::Dict{{"Exposure", 0.01}, {std::string(key::tiff), tiff}}));
  const auto full = jpeg_pixels(photo, CaptureEnginePhotoJPEGKey);
  const auto cropped = jpeg_pixels(photo, CaptureEnginePhotoCroppedJPEGKey);
  ASSERT_TRUE(full && cropped);
  EXPECT_LT(mean_difference(*full, picture_), 2);
  // The aspect ratio is `active` by default: the crop is the very same picture.
  EXPECT_EQ(*plat::base::lookup(photo, CaptureEnginePhotoCroppedJPEGKey),
            *plat::base::lookup(photo, CaptureEnginePhotoJPEGKey));
  EXPECT_TRUE(log_->all_on_main);
}

TEST_F(PhotoFromVideo, FramesOwnTiffEntriesWinOverTheEngines) {
  // The frame brings its own TIFF dictionary, which the engine's TIFF additions must then be
  // merged into.
  keep_frame(frame_of(picture_)->with_attachment(
      std::string(key::tiff),
      plat::base::Dict{{std::string(key::tiff_software), "camera firmware"}, {"Model", "X1"}},
      plat::media::AttachmentMode::should_propagate));
  take_photo();
  ASSERT_TRUE(log_->photos.at(0).has_value());
  const auto metadata = plat::base::lookup(*log_->photos[0], CaptureEnginePhotoMetadataKey);
  ASSERT_TRUE(metadata);
  const auto tiff = plat::base::lookup(*metadata->as_dict(), key::tiff)->as_dict();
  // The frame's Software value replaces the engine's, and its Model value is kept. Artist and
  // DateTime come only from the engine.
  EXPECT_EQ(*tiff, (plat::base::Dict{
                       {std::string(key::tiff_software), "camera firmware"},
                       {"Model", "X1"},
                       {std::string(key::tiff_artist), capture_engine_project_address},
                       {std::string(key::tiff_date_time), iso8601_text(plat::clock::date_now())}}));
}

TEST_F(PhotoFromVideo, CroppedJpegIsTheCentreBandOfEachAspectRatio) {
  // The same kept frame serves every case. Only the aspect ratio changes between photos.
  keep_frame(frame_of(picture_));
  struct Case {
    AspectRatio ratio;
    // Rows of the 1280 x 720 frame in the crop; 0: no picture, so neither JPEG is stored.
    int top;
    int height;
  };
  const Case cases[] = {
      {AspectRatio::active(), 0, 720},
      {AspectRatio::square(), 0, 720},
      {AspectRatio::standard(), 0, 720},
      {AspectRatio::standard_landscape(), 0, 720},
      {AspectRatio::widescreen(), 0, 720},
      {AspectRatio::widescreen_landscape(), 0, 720},
      {AspectRatio::twitter(), 0, 720},
      {AspectRatio::youtube(), 0, 720},
      {AspectRatio::instagram(), 0, 720},
      {AspectRatio::instagram_landscape(), 0, 720},
      {AspectRatio::instagram_stories(), 0, 720},
      {AspectRatio::cinematic(), 87, 546},  // 544.68 rows from 87.66, made whole outwards
      {AspectRatio::custom(2, 1), 40, 640},
      {AspectRatio::custom(4, 1), 200, 320},
      {AspectRatio::custom(1, 0), 0, 0},  // ratio 0
      {AspectRatio::custom(0, 1), 0, 0},  // ratio infinite
      {AspectRatio::custom(0, 0), 0, 0},  // ratio not a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio.description());
    engine_->video_configuration()->set_aspect_ratio(c.ratio);
    // Cleared each round, so index 0 is always the photo of the current ratio.
    log_->photos.clear();
    take_photo();
    ASSERT_EQ(log_->photos.size(), 1u);
    ASSERT_TRUE(log_->photos[0].has_value());
    const plat::base::Dict& photo = *log_->photos[0];
    // Metadata is expected even when the ratio yields no crop.
    EXPECT_TRUE(plat::base::lookup(photo, CaptureEnginePhotoMetadataKey).has_value());
    const auto cropped = jpeg_pixels(photo, CaptureEnginePhotoCroppedJPEGKey);
    // A zero height marks a ratio of zero, infinity or NaN. In those cases both JPEG entries are
    // expected to be absent.
    if (c.height == 0) {
      EXPECT_FALSE(cropped.has_value());
      EXPECT_FALSE(plat::base::lookup(photo, CaptureEnginePhotoJPEGKey).has_value());
      continue;
    }
    ASSERT_TRUE(cropped.has_value());
    // Example: custom(2, 1) expects 640 rows, which is 1280 × 1/2, centred at (720 − 640) / 2 =
    // 40. Ratios whose crop would be taller than 720 rows give the whole frame, top 0.
    EXPECT_LT(mean_difference(*cropped, picture_.rowRange(c.top, c.top + c.height)), 2);
    EXPECT_TRUE(jpeg_pixels(photo, CaptureEnginePhotoJPEGKey).has_value());
  }
}

TEST_F(PhotoFromVideo, FailuresLeaveTheJpegsOutAndStillDeliver) {
  keep_frame(frame_of(picture_));
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // Each case injects a single failure. Every case expects a delivery that holds only the metadata
  // key.
  const Case cases[] = {
      {"first encoding fails", [] { plat::imageio::sim::fail_next_jpeg_encodes(1); }},
      {"rendering fails", [] { plat::gfx::sim::fail_next_renders(1); }},
      {"no GPU device",
       [&] {
         // Both the shared context and the GPU are removed, so the engine has neither a context to
         // reuse nor a device to create a new one from.
         plat::gfx::sim::set_gpu_available(false);
         engine_->set_shared_ci_context(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    log_->photos.clear();
    take_photo();
    // The reset runs before the checks, so a failed ASSERT cannot leave an injected failure in
    // place for the next case.
    plat::gfx::sim::reset();
    plat::imageio::sim::reset();
    ASSERT_EQ(log_->photos.size(), 1u);
    ASSERT_TRUE(log_->photos[0].has_value());
    EXPECT_EQ(keys_of(*log_->photos[0]),
              std::vector<std::string>{std::string(CaptureEnginePhotoMetadataKey)});
  }
}

TEST_F(PhotoFromVideo, CustomContextFrameGivesJpegsWithoutMetadata) {
  // The kept frame is 64 x 32, but the JPEG is expected to match the 1280 x 720 buffer. This
  // proves the picture comes from the custom-context buffer and not from the frame.
  keep_frame(frame_of(gradient(64, 32)));
  engine_->on_session_queue([&] {
    engine_->set_video_custom_context_rendering_enabled(true);
    engine_->set_session_video_custom_context_image_buffer(bgra_buffer(picture_));
  });
  take_photo();
  ASSERT_TRUE(log_->photos.at(0).has_value());
  const plat::base::Dict& photo = *log_->photos[0];
  // On this path no metadata entry is expected, only the JPEGs.
  EXPECT_FALSE(plat::base::lookup(photo, CaptureEnginePhotoMetadataKey).has_value());
  const auto full = jpeg_pixels(photo, CaptureEnginePhotoJPEGKey);
  ASSERT_TRUE(full.has_value());
  EXPECT_LT(mean_difference(*full, picture_), 2);
  // The log also checks that the hand-off ran on the session queue with its buffer locked.
  EXPECT_EQ(log_->custom_context_hand_offs, 1);
  EXPECT_TRUE(log_->hand_offs_on_session_queue);
}

TEST_F(PhotoFromVideo, CustomContextHandOffNeedsTheFrameLocked) {
  const auto frame = frame_of(picture_);
  keep_frame(frame);
  engine_->on_session_queue([&] { engine_->set_video_custom_context_rendering_enabled(true); });
  // While locking fails, the first photo is expected to make no hand-off. Only the second photo,
  // taken after the lock works again, is counted.
  frame->image_buffer()->sim_fail_lock(true);
  take_photo();
  frame->image_buffer()->sim_fail_lock(false);
  take_photo();
  EXPECT_EQ(log_->custom_context_hand_offs, 1);
  ASSERT_EQ(log_->photos.size(), 2u);
  // Even without a hand-off, the first photo is expected to be delivered with a dictionary.
  EXPECT_TRUE(log_->photos[0].has_value());
}

TEST_F(PhotoFromVideo, RequestsFromManyThreadsAreAnsweredOncePerRequest) {
  keep_frame(frame_of(gradient(64, 36)));
  const auto request = [&] {
    // Two threads each make five requests. Settling afterwards must yield exactly ten deliveries,
    // so no request may be merged or dropped.
    for (int i = 0; i < 5; ++i) engine_->capture_photo_from_video();
  };
  std::thread other(request);
  request();
  other.join();
  ASSERT_TRUE(settle());
  EXPECT_EQ(log_->photos.size(), 10u);
}

}  // namespace
}  // namespace molk_zuzo
