/*
 * Tests Destination's GIF writing end to end. A destination is made for a file URL with an
 * announced frame count, then file properties are set, frames are added as bitmaps with frame
 * properties, and finalize writes the file, which probe_gif reads back. Cases cover clamping the
 * delay and loop count into 16-bit fields, exact colours up to 256 per frame and quantisation
 * beyond, scaling frames into the first frame's screen, alpha cut-off and disposal, failures that
 * leave no file, and links or folders at the output and partial names. sim::reset clears injected
 * faults after each test.
 */
#include <plat/imageio/destination.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <plat/fs/files.h>
#include <plat/fs/sim.h>
#include <plat/imageio/property_keys.h>
#include <plat/imageio/sim.h>
#include <plat/testing/gif_probe.h>

#include <gif_lib.h>
#include <opencv2/imgproc.hpp>

namespace plat::imageio {
namespace {

base::Dict gif(std::string_view key, base::Value value) {
  // Nests one key and value inside the GIF sub-dictionary that properties are grouped under.
  return {{std::string(key::gif), base::Dict{{std::string(key), std::move(value)}}}};
}

// A flat RGBA bitmap.
std::shared_ptr<const gfx::Bitmap> flat(int width, int height, cv::Scalar rgba) {
  return gfx::Bitmap::make(cv::Mat(height, width, CV_8UC4, rgba));
}

class DestinationTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
  fs::Url file(const std::string& name) const {
    return fs::Url::file(scratch_.path() + "/" + name);
  }

  // Writes one frame of each given size with the given properties; the status of finalize.
  base::Status write(const fs::Url& url, const std::vector<std::pair<int, int>>& sizes,
                     const base::Dict& file_properties, const base::Dict& frame_properties) {
    // The announced count equals the number of sizes, so exactly as many frames are added as
    // announced.
    auto destination = Destination::make(url, Type::gif, sizes.size());
    EXPECT_TRUE(destination.ok());
    // A failed make returns its error as the status, and nothing is written.
    if (!destination) return destination.error();
    (*destination)->set_properties(file_properties);
    for (const auto& [width, height] : sizes) {
      EXPECT_TRUE((*destination)
                      ->add_image(flat(width, height, {200, 30, 30, 255}), frame_properties)
                      .ok());
    }
    return (*destination)->finalize();
  }

  fs::sim::ScratchDirectory scratch_;
};

TEST_F(DestinationTest, AnimatedGifReadsBackWithItsFramesDelaysAndLoopCount) {
  auto destination = Destination::make(file("three.gif"), Type::gif, 3);
  ASSERT_TRUE(destination.ok());
  (*destination)->set_properties(gif(key::gif_loop_count, 0));
  const cv::Scalar colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (const cv::Scalar& colour : colours) {
    // A 0.5-second delay is stored as 50 hundredths.
    ASSERT_TRUE(
        (*destination)->add_image(flat(40, 30, colour), gif(key::gif_delay_time, 0.5f)).ok());
  }
  ASSERT_TRUE((*destination)->finalize().ok());

  const auto facts = testing::probe_gif(file("three.gif").path());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 40);
  EXPECT_EQ(facts->height, 30);
  EXPECT_EQ(facts->loop_count, 0);
  ASSERT_EQ(facts->frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(facts->frames[i].delay, 50);
    const cv::Scalar mean = cv::mean(facts->frames[i].rgb);
    for (int channel = 0; channel < 3; ++channel) {
      // Colours are compared through the frame mean, within 8 per channel.
      EXPECT_NEAR(mean[channel], colours[i][channel], 8) << "frame " << i << " channel " << channel;
    }
  }
}

TEST_F(DestinationTest, DelayAndLoopCountAreBroughtIntoTheirSixteenBitFields) {
  struct Case {
    double delay;
    double loops;
    int delay_hundredths;
    int loop_count;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.5 s becomes 50 hundredths. Negative and NaN values become 0. 655.35 s and 65,535 loops are
  // the largest that fit, and larger values clamp to 65,535. 0.004 s is 0.4 hundredths, which
  // becomes 0.
  const Case cases[] = {
      {0.5, 3, 50, 3},
      {-1, -5, 0, 0},
      {nan, nan, 0, 0},
      {655.35, 65'535, 65'535, 65'535},
      {1e9, 70'000, 65'535, 65'535},
      {0.004, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "delay " << c.delay << " loops " << c.loops);
    // Each case rewrites the same file name, so each probe reads that case's file.
    ASSERT_TRUE(write(file("clamped.gif"), {{8, 8}}, gif(key::gif_loop_count, c.loops),
                      gif(key::gif_delay_time, c.delay))
                    .ok());
    const auto facts = testing::probe_gif(file("clamped.gif").path());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->loop_count, c.loop_count);
    ASSERT_EQ(facts->frames.size(), 1u);
    EXPECT_EQ(facts->frames[0].delay, c.delay_hundredths);
  }
}

// Writes the pictures (RGBA) as the frames of one GIF and reads it back.
std::optional<testing::GifFacts> round_trip(const fs::Url& url, const std::vector<cv::Mat>& pictures) {
  auto destination = Destination::make(url, Type::gif, pictures.size());
  EXPECT_TRUE(destination.ok());
  if (!destination) return std::nullopt;
  for (const cv::Mat& picture : pictures) {
    // No frame properties are given, so defaults apply.
    EXPECT_TRUE((*destination)->add_image(gfx::Bitmap::make(picture), {}).ok());
  }
  EXPECT_TRUE((*destination)->finalize().ok());
  return testing::probe_gif(url.path());
}

cv::Mat rgb_of(const cv::Mat& rgba) {
  cv::Mat rgb;
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  return rgb;
}

// The largest difference of any channel of any pixel from one colour.
double off_by(const cv::Mat& rgb, cv::Vec3b colour) {
  return cv::norm(rgb, cv::Mat(rgb.size(), CV_8UC3, cv::Scalar(colour[0], colour[1], colour[2])),
                  cv::NORM_INF);
}

TEST_F(DestinationTest, PicturesOfAtMost256ColoursKeepTheirColoursExactly) {
  // 256 colours, each once, the first one (4, 5, 128).
  cv::Mat many(16, 16, CV_8UC4);
  for (int y = 0; y < 16; ++y) {
    // Red steps by 16 from 4 across and green by 15 from 5 down, so all 256 pixels differ.
    for (int x = 0; x < 16; ++x) many.at<cv::Vec4b>(y, x) = {uchar(4 + 16 * x), uchar(5 + 15 * y), 128, 255};
  }
  const cv::Mat white(12, 16, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  // A single-channel frame is accepted and reads back as (77, 77, 77).
  const cv::Mat grey = cv::Mat(16, 16, CV_8U, cv::Scalar(77));
  const auto facts = round_trip(file("exact.gif"), {many, white, grey});
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->frames.size(), 3u);
  // With at most 256 colours the palette holds every one, so no error at all is allowed.
  EXPECT_EQ(cv::norm(facts->frames[0].rgb, rgb_of(many), cv::NORM_INF), 0);
  EXPECT_EQ(facts->frames[0].rgb.at<cv::Vec3b>(0, 0), cv::Vec3b(4, 5, 128));
  // The 16 x 12 frame keeps its proportion in the 16 x 16 screen, leaving (16 - 12) / 2 = 2 rows
  // above it.
  const cv::Rect white_band(0, 2, 16, 12);  // scaled into the 16 x 16 screen, centred
  EXPECT_EQ(off_by(facts->frames[1].rgb(white_band), {255, 255, 255}), 0);
  EXPECT_EQ(off_by(facts->frames[2].rgb, {77, 77, 77}), 0);
}

TEST_F(DestinationTest, PicturesOfMoreColoursAreQuantisedAtFullPrecision) {
  // Left half one flat colour, right half smooth gradients of 2048 colours.
  const cv::Vec4b flat(4, 5, 131, 255);
  // The flat colour and the 2048 gradient colours exceed one 256-entry palette, so quantisation
  // must happen.
  cv::Mat picture(64, 64, CV_8UC4, cv::Scalar(flat[0], flat[1], flat[2], flat[3]));
  for (int y = 0; y < 64; ++y) {
    for (int x = 32; x < 64; ++x) {
      picture.at<cv::Vec4b>(y, x) = {uchar(8 * (x - 32)), uchar(4 * y), uchar(2 * (x + y)), 255};
    }
  }
  const auto facts = round_trip(file("gradient.gif"), {picture});
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->frames.size(), 1u);
  const cv::Mat& decoded = facts->frames[0].rgb;
  // Clear of the gradient's error diffusion, which may reach a few pixels to the left.
  EXPECT_EQ(off_by(decoded.colRange(0, 28), {flat[0], flat[1], flat[2]}), 0);
  cv::Mat error;
  cv::absdiff(decoded.colRange(32, 64), rgb_of(picture.colRange(32, 64)), error);
  const cv::Scalar mean_error = cv::mean(error);
  for (int channel = 0; channel < 3; ++channel) {
    // The gradient must stay within 5 per channel on average.
    EXPECT_LT(mean_error[channel], 5) << "channel " << channel;
  }
}

TEST_F(DestinationTest, FramesOfAnotherSizeAreScaledIntoTheScreenWithTheirProportions) {
  const cv::Mat first(30, 40, CV_8UC4, cv::Scalar(200, 30, 30, 255));
  // Twice the screen: red left half, blue right half.
  cv::Mat larger(60, 80, CV_8UC4, cv::Scalar(255, 0, 0, 255));
  larger.colRange(40, 80).setTo(cv::Scalar(0, 0, 255, 255));
  // Narrower than the screen: fits at full height, 20 pixels wide, centred.
  const cv::Mat narrow(30, 20, CV_8UC4, cv::Scalar(0, 255, 0, 255));
  const auto facts = round_trip(file("sizes.gif"), {first, larger, narrow});
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 40);
  EXPECT_EQ(facts->height, 30);
  ASSERT_EQ(facts->frames.size(), 3u);
  for (const auto& frame : facts->frames) {
    EXPECT_EQ(frame.width, 40);
    EXPECT_EQ(frame.height, 30);
  }
  const auto& scaled = facts->frames[1];
  // The scaled frame fills the whole screen, so no pixel is transparent.
  EXPECT_EQ(cv::countNonZero(scaled.transparent), 0);
  EXPECT_EQ(off_by(scaled.rgb.colRange(0, 19), {255, 0, 0}), 0);
  EXPECT_EQ(off_by(scaled.rgb.colRange(21, 40), {0, 0, 255}), 0);
  const auto& fitted = facts->frames[2];
  EXPECT_EQ(off_by(fitted.rgb.colRange(10, 30), {0, 255, 0}), 0);
  EXPECT_EQ(cv::countNonZero(fitted.transparent.colRange(10, 30)), 0);
  // The 20-wide frame is centred in 40, leaving (40 - 20) / 2 = 10 transparent columns on each
  // side, 10 x 30 pixels.
  EXPECT_EQ(cv::countNonZero(fitted.transparent.colRange(0, 10)), 10 * 30);
  EXPECT_EQ(cv::countNonZero(fitted.transparent.colRange(30, 40)), 10 * 30);
}

TEST_F(DestinationTest, PixelsLessThanHalfOpaqueAreTransparentAndFramesClearOnceShown) {
  struct Column {
    uchar alpha;
    bool transparent;
  };
  // Alpha 127 and below is transparent, and 128 and above is opaque.
  const Column columns[] = {{0, true}, {64, true}, {127, true}, {128, false}, {192, false}, {255, false}};
  cv::Mat picture(4, 6, CV_8UC4);
  for (int x = 0; x < 6; ++x) {
    picture.col(x).setTo(cv::Scalar(10 * x, 100, 250 - x, columns[x].alpha));
  }
  const auto facts = round_trip(file("alpha.gif"), {picture, picture});
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->frames.size(), 2u);
  for (const auto& frame : facts->frames) {
    // DISPOSE_BACKGROUND clears each frame once shown, so the second frame's transparent pixels do
    // not show the first.
    EXPECT_EQ(frame.disposal, DISPOSE_BACKGROUND);
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(x);
      EXPECT_EQ(cv::countNonZero(frame.transparent.col(x)), columns[x].transparent ? 4 : 0);
      if (!columns[x].transparent) {
        // Opaque columns keep their exact colour, since only a few colours are used.
        EXPECT_EQ(frame.rgb.at<cv::Vec3b>(0, x), cv::Vec3b(uchar(10 * x), 100, uchar(250 - x)));
      }
    }
  }
}

TEST_F(DestinationTest, FailuresLeaveNoFile) {
  // A missing parent folder makes make fail.
  EXPECT_FALSE(Destination::make(file("missing/x.gif"), Type::gif, 1).ok());
  sim::fail_next_destinations(1);
  EXPECT_FALSE(Destination::make(file("refused.gif"), Type::gif, 1).ok());

  auto empty = Destination::make(file("empty.gif"), Type::gif, 1);
  ASSERT_TRUE(empty.ok());
  // Finalizing with no frames fails and writes nothing.
  EXPECT_FALSE((*empty)->finalize().ok());
  EXPECT_FALSE(fs::exists(file("empty.gif").path()));

  sim::fail_next_finalizes(1);
  // An injected finalize failure after a frame was added leaves no file either.
  EXPECT_FALSE(write(file("unfinished.gif"), {{8, 8}}, {}, {}).ok());
  EXPECT_FALSE(fs::exists(file("unfinished.gif").path()));

  auto one = Destination::make(file("one.gif"), Type::gif, 1);
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE((*one)->add_image(flat(4, 4, {0, 0, 0, 255}), {}).ok());
  // A frame beyond the announced count of 1 is refused.
  EXPECT_FALSE((*one)->add_image(flat(4, 4, {0, 0, 0, 255}), {}).ok());
  EXPECT_TRUE((*one)->finalize().ok());
  // A second finalize fails.
  EXPECT_FALSE((*one)->finalize().ok());
}

TEST_F(DestinationTest, ALinkAtTheOutputIsReplacedNotWrittenThrough) {
  fs::sim::ScratchDirectory outside;
  const std::string kept = outside.path() + "/kept.txt";
  // A file outside the scratch folder, reachable only through a link.
  ASSERT_TRUE(fs::write_file_atomically(kept, base::Data("outside", 7)));
  for (const std::string& name : {std::string("linked.gif"), std::string(".linked.gif-partial")}) {
    // One round puts the link at the output name, the other at the partial name.
    std::filesystem::create_symlink(kept, file(name).path());
    ASSERT_TRUE(write(file("linked.gif"), {{8, 8}}, {}, {}).ok()) << name;
    // The output is a regular file rather than the link, and the linked file keeps its text.
    EXPECT_FALSE(std::filesystem::is_symlink(file("linked.gif").path())) << name;
    const auto facts = testing::probe_gif(file("linked.gif").path());
    ASSERT_TRUE(facts) << name;
    EXPECT_EQ(facts->frames.size(), 1u) << name;
    EXPECT_FALSE(fs::name_exists(file(".linked.gif-partial").path())) << name;
    EXPECT_EQ(fs::read_file(kept)->as_chars(), "outside") << name;
  }
}

// A folder at the partial name is not the writer's: the write fails, saying why, and the folder
// stays with its content.
TEST_F(DestinationTest, AFolderAtThePartialNameIsKeptAndTheWriteFails) {
  const std::string partial = file(".kept.gif-partial").path();
  ASSERT_TRUE(fs::create_directories(partial).ok());
  ASSERT_TRUE(fs::write_file_atomically(partial + "/inside.txt", base::Data("inside", 6)));
  const auto written = write(file("kept.gif"), {{8, 8}}, {}, {});
  ASSERT_FALSE(written.ok());
  // The error names the partial path and says why.
  EXPECT_EQ(written.error().description, partial + " is neither a file nor a link");
  EXPECT_EQ(fs::read_file(partial + "/inside.txt")->as_chars(), "inside");
  // No output appears at the final name.
  EXPECT_FALSE(fs::name_exists(file("kept.gif").path()));
}

TEST_F(DestinationTest, FewerFramesThanAnnouncedAreWritten) {
  // Five frames are announced but only one is added.
  auto destination = Destination::make(file("fewer.gif"), Type::gif, 5);
  ASSERT_TRUE(destination.ok());
  ASSERT_TRUE((*destination)->add_image(flat(4, 4, {9, 9, 9, 255}), {}).ok());
  ASSERT_TRUE((*destination)->finalize().ok());
  const auto facts = testing::probe_gif(file("fewer.gif").path());
  ASSERT_TRUE(facts);
  // Finalize writes only the frames actually added.
  EXPECT_EQ(facts->frames.size(), 1u);
}

}  // namespace
}  // namespace plat::imageio
