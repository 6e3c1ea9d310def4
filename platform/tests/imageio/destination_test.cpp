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

namespace plat::imageio {
namespace {

base::Dict gif(std::string_view key, base::Value value) {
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
    auto destination = Destination::make(url, Type::gif, sizes.size());
    EXPECT_TRUE(destination.ok());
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

TEST_F(DestinationTest, TheScreenIsTheFirstFramesSize) {
  ASSERT_TRUE(write(file("sizes.gif"), {{20, 10}, {30, 30}, {6, 4}}, {}, {}).ok());
  const auto facts = testing::probe_gif(file("sizes.gif").path());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 20);
  EXPECT_EQ(facts->height, 10);
  ASSERT_EQ(facts->frames.size(), 3u);
  EXPECT_EQ(facts->frames[1].width, 20);
  EXPECT_EQ(facts->frames[1].height, 10);
  EXPECT_EQ(facts->frames[2].width, 6);
  EXPECT_EQ(facts->frames[2].height, 4);
  EXPECT_EQ(facts->loop_count, 0);
}

TEST_F(DestinationTest, FailuresLeaveNoFile) {
  EXPECT_FALSE(Destination::make(file("missing/x.gif"), Type::gif, 1).ok());
  sim::fail_next_destinations(1);
  EXPECT_FALSE(Destination::make(file("refused.gif"), Type::gif, 1).ok());

  auto empty = Destination::make(file("empty.gif"), Type::gif, 1);
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE((*empty)->finalize().ok());
  EXPECT_FALSE(fs::exists(file("empty.gif").path()));

  sim::fail_next_finalizes(1);
  EXPECT_FALSE(write(file("unfinished.gif"), {{8, 8}}, {}, {}).ok());
  EXPECT_FALSE(fs::exists(file("unfinished.gif").path()));

  auto one = Destination::make(file("one.gif"), Type::gif, 1);
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE((*one)->add_image(flat(4, 4, {0, 0, 0, 255}), {}).ok());
  EXPECT_FALSE((*one)->add_image(flat(4, 4, {0, 0, 0, 255}), {}).ok());
  EXPECT_TRUE((*one)->finalize().ok());
  EXPECT_FALSE((*one)->finalize().ok());
}

TEST_F(DestinationTest, ALinkAtTheOutputIsReplacedNotWrittenThrough) {
  fs::sim::ScratchDirectory outside;
  const std::string kept = outside.path() + "/kept.txt";
  ASSERT_TRUE(fs::write_file_atomically(kept, base::Data("outside", 7)));
  for (const std::string& name : {std::string("linked.gif"), std::string(".linked.gif-partial")}) {
    std::filesystem::create_symlink(kept, file(name).path());
    ASSERT_TRUE(write(file("linked.gif"), {{8, 8}}, {}, {}).ok()) << name;
    EXPECT_FALSE(std::filesystem::is_symlink(file("linked.gif").path())) << name;
    const auto facts = testing::probe_gif(file("linked.gif").path());
    ASSERT_TRUE(facts) << name;
    EXPECT_EQ(facts->frames.size(), 1u) << name;
    EXPECT_FALSE(fs::name_exists(file(".linked.gif-partial").path())) << name;
    EXPECT_EQ(fs::read_file(kept)->as_chars(), "outside") << name;
  }
}

TEST_F(DestinationTest, FewerFramesThanAnnouncedAreWritten) {
  auto destination = Destination::make(file("fewer.gif"), Type::gif, 5);
  ASSERT_TRUE(destination.ok());
  ASSERT_TRUE((*destination)->add_image(flat(4, 4, {9, 9, 9, 255}), {}).ok());
  ASSERT_TRUE((*destination)->finalize().ok());
  const auto facts = testing::probe_gif(file("fewer.gif").path());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->frames.size(), 1u);
}

}  // namespace
}  // namespace plat::imageio
