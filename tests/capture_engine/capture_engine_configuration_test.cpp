/*
 * Checks the aspect ratio rules of CaptureEngineConfiguration, namely their descriptions,
 * dimensions and ratios, including custom ones with odd inputs. It also checks the defaults shared
 * by the base configuration and its AR subclass: the high preset, no options, and no settings
 * dictionary until options are given.
 */
#include <molk_zuzo/capture_engine/capture_engine_configuration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <plat/media/sim.h>

#include <molk_zuzo/capture_engine/capture_engine_ar_configuration.h>

namespace molk_zuzo {
namespace {

using AspectRatio = CaptureEngineConfiguration::AspectRatio;
using plat::geo::Size;

TEST(AspectRatioTest, DescriptionDimensionsAndRatioOfEveryCase) {
  struct Case {
    AspectRatio rule;
    std::string description;
    std::optional<Size> dimensions;
    std::optional<double> ratio;
  };
  // Ratio is height over width: 3:4 gives 4.0 / 3.0. Active has neither dimensions nor ratio, and
  // the Twitter and YouTube rules differ from plain 16:9 landscape only in description.
  const Case cases[] = {
      {AspectRatio::active(), "Active", std::nullopt, std::nullopt},
      {AspectRatio::square(), "1:1 Square", Size{1, 1}, 1.0},
      {AspectRatio::standard(), "3:4 Standard", Size{3, 4}, 4.0 / 3.0},
      {AspectRatio::standard_landscape(), "4:3 Standard Landscape", Size{4, 3}, 3.0 / 4.0},
      {AspectRatio::widescreen(), "9:16 Widescreen HD", Size{9, 16}, 16.0 / 9.0},
      {AspectRatio::widescreen_landscape(), "16:9 Widescreen Landscape HD", Size{16, 9},
       9.0 / 16.0},
      {AspectRatio::twitter(), "16:9 Twitter Widescreen Landscape HD", Size{16, 9}, 9.0 / 16.0},
      {AspectRatio::youtube(), "16:9 YouTube Widescreen Landscape HD", Size{16, 9}, 9.0 / 16.0},
      {AspectRatio::instagram(), "4:5 Instagram", Size{4, 5}, 5.0 / 4.0},
      {AspectRatio::instagram_landscape(), "5:4 Instagram Landscape", Size{5, 4}, 4.0 / 5.0},
      {AspectRatio::instagram_stories(), "9:16 Instagram Stories", Size{9, 16}, 16.0 / 9.0},
      {AspectRatio::cinematic(), "2.35:1 Cinematic", Size{2.35, 1}, 1.0 / 2.35},
      {AspectRatio::custom(16, 9), "16:9 Custom", Size{16, 9}, 0.5625},
      {AspectRatio::custom(-3, 40), "-3:40 Custom", Size{-3, 40}, 40.0 / -3.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rule.description(), c.description);
    EXPECT_EQ(c.rule.dimensions(), c.dimensions) << c.description;
    EXPECT_EQ(c.rule.ratio(), c.ratio) << c.description;
  }
}

TEST(AspectRatioTest, CustomWithZeroWidthHasAnInfiniteRatio) {
  // Width 0 gives 4 / 0, an infinite ratio rather than none.
  const auto ratio = AspectRatio::custom(0, 4).ratio();
  ASSERT_TRUE(ratio);
  EXPECT_TRUE(std::isinf(*ratio));
}

TEST(CaptureEngineConfigurationTest, BaseAndARKindsHavePresetHighAndReturnTheirOptions) {
  // The same expectations run on the base kind and the AR kind through the base pointer.
  const std::shared_ptr<CaptureEngineConfiguration> kinds[] = {
      std::make_shared<CaptureEngineConfiguration>(),
      std::make_shared<CaptureEngineARConfiguration>(),
  };
  const auto frame = plat::media::sim::make_video_buffer({.width = 32, .height = 16});
  for (const auto& configuration : kinds) {
    EXPECT_EQ(configuration->preset(), plat::capture::Preset::high());
    EXPECT_EQ(configuration->options(), std::nullopt);
    // Without options, the dictionary is none even when a frame and its image buffer are passed.
    EXPECT_EQ(configuration->avcapture_settings_dictionary(frame, frame->image_buffer()),
              std::nullopt);

    const plat::base::Dict options{{"anything", 7}};
    configuration->set_options(options);
    configuration->set_preset(plat::capture::Preset::hd1280x720());
    EXPECT_EQ(configuration->preset(), plat::capture::Preset::hd1280x720());
    // After options are set, the dictionary is exactly those options, even with a null image
    // buffer, and the preset setter takes effect.
    EXPECT_EQ(configuration->avcapture_settings_dictionary(frame, nullptr), options);
  }
}

}  // namespace
}  // namespace molk_zuzo
