/*
 * Checks that a clip written through the fixture's write_clip reads back through Asset::open with
 * the same duration, tracks, transform and metadata, and that ImageGenerator returns the frame
 * shown at a given time. Each written frame carries a drawn counter, so counter_of turns a
 * generated image back into the index of the frame it came from. A missing file is expected to
 * give an unreadable but still usable Asset.
 */
#include <plat/av/asset.h>

#include <gtest/gtest.h>

#include <numbers>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/av/image_generator.h>
#include <plat/clock/date.h>
#include <plat/gfx/opencv_bridge.h>

#include "writer_fixture.h"

namespace plat::av::testing {
namespace {

// Converts the RGBA image to one grey channel before read_counter, which the cases below use to
// get the written frame index back, e.g. 15 for the frame at half a second.
int counter_of(const gfx::Image& image) {
  cv::Mat grey;
  cv::cvtColor(gfx::to_mat(image), grey, cv::COLOR_RGBA2GRAY);
  return read_counter(grey);
}

TEST_F(MovieTest, AssetReportsWhatTheWriterWrote) {
  // A quarter turn plus a 240 shift; the checks below expect it back as b = sin(pi/2) = 1 and tx =
  // 240, compared with tolerances since cos(pi/2) in floating point is not exactly zero.
  const geo::Transform turn = geo::Transform::translation(240, 0).rotated(std::numbers::pi / 2);
  const std::vector<MetadataItem> items = {
      {KeySpace::common, std::string(common_key::model), "Linux"},
      {KeySpace::common, std::string(common_key::artist), "https://example.org/engine"},
      {KeySpace::common, std::string(common_key::creation_date), base::Date(1.7e9)}};
  ASSERT_EQ(write_clip(path("clip.mp4"), {.frames = 45, .transform = turn, .metadata = items}).status,
            WriterStatus::completed);
  const auto asset = Asset::open(fs::Url::file(path("clip.mp4")));
  EXPECT_TRUE(asset->is_readable());
  // 45 frames at 30 a second last 45/30 = 3/2 seconds.
  EXPECT_EQ(asset->duration(), media::Time::make(3, 2));
  const auto videos = asset->tracks(media::MediaType::video);
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0].natural_size(), (geo::Size{320, 240}));
  EXPECT_FLOAT_EQ(videos[0].nominal_frame_rate(), 30);
  EXPECT_NEAR(videos[0].preferred_transform().tx, 240, 1e-3);
  EXPECT_NEAR(videos[0].preferred_transform().b, 1, 1e-4);
  EXPECT_EQ(asset->tracks(media::MediaType::audio).size(), 1u);
  // Items are found by key space and key rather than by position, and compared through
  // stored_text, so a non-string value such as the Date is matched in the text form it reads back
  // as.
  const auto read = asset->metadata();
  for (const MetadataItem& item : items) {
    const auto found = std::find_if(read.begin(), read.end(), [&](const MetadataItem& r) {
      return r.key_space == item.key_space && r.key == item.key;
    });
    ASSERT_NE(found, read.end()) << item.key;
    EXPECT_EQ(found->value.as_string(), stored_text(item.value));
  }
}

TEST_F(MovieTest, MissingFileGivesAnEmptyAsset) {
  const auto asset = Asset::open(fs::Url::file(path("none.mp4")));
  EXPECT_FALSE(asset->is_readable());
  EXPECT_TRUE(asset->tracks().empty());
  EXPECT_EQ(asset->duration(), media::Time::zero());
  EXPECT_FALSE(ImageGenerator::make(asset)->image_at(media::Time::zero()).ok());
}

TEST_F(MovieTest, ImageGeneratorPicksTheFrameShownAtATime) {
  const geo::Transform turn = geo::Transform::translation(240, 0).rotated(std::numbers::pi / 2);
  ASSERT_EQ(write_clip(path("clip.mp4"), {.frames = 45, .transform = turn, .audio = false}).status,
            WriterStatus::completed);
  const auto asset = Asset::open(fs::Url::file(path("clip.mp4")));
  const auto generator = ImageGenerator::make(asset);
  struct Case {
    media::Time time;
    int counter;
  };
  // At 30 frames a second, 31/60 s is frame 15.5, so the frame on screen is 15, not a rounded 16;
  // the duration itself (frame 45) and 10 s both lie past the last frame and give frame 44.
  const Case cases[] = {{media::Time::zero(), 0},
                        {media::Time::make(1, 2), 15},
                        {media::Time::make(31, 60), 15},
                        {asset->duration(), 44},
                        {media::Time::make(10, 1), 44}};
  for (const Case& c : cases) {
    const auto image = generator->image_at(c.time);
    ASSERT_TRUE(image.ok()) << c.time.description();
    EXPECT_EQ(image->size(), (geo::Size{320, 240}));
    EXPECT_EQ(counter_of(*image), c.counter) << c.time.description();
  }

  // With the preferred transform applied, the 320x240 frame comes back 240x320, and it must equal
  // a plain clockwise rotation of the untransformed frame pixel for pixel (largest difference
  // zero).
  generator->set_applies_preferred_track_transform(true);
  const auto upright = generator->image_at(media::Time::zero());
  ASSERT_TRUE(upright.ok());
  EXPECT_EQ(upright->size(), (geo::Size{240, 320}));
  generator->set_applies_preferred_track_transform(false);
  cv::Mat expected;
  cv::rotate(gfx::to_mat(*generator->image_at(media::Time::zero())), expected,
             cv::ROTATE_90_CLOCKWISE);
  EXPECT_EQ(cv::norm(gfx::to_mat(*upright), expected, cv::NORM_INF), 0) << "an exact quarter turn";

  // The injected failure covers only the next call; the call after it succeeds again.
  sim::fail_image_generation(1);
  EXPECT_FALSE(generator->image_at(media::Time::zero()).ok());
  EXPECT_TRUE(generator->image_at(media::Time::zero()).ok());
}

}  // namespace
}  // namespace plat::av::testing
