/*
 * Checks how the video configuration builds its writer settings dictionary. The size comes from
 * explicit dimensions if set, else from a sample buffer with a format description, else from a
 * pixel buffer, and is then shaped by the aspect ratio. The expected values fit each side being
 * cut toward zero to a multiple of 16. A size that cannot be computed drops only the width and
 * height entries, codec, scaling and compression entries sit alongside, and options replace
 * everything.
 */
#include <molk_zuzo/capture_engine/capture_engine_video_configuration.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <plat/av/settings_keys.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sim.h>

namespace molk_zuzo {
namespace {

using AspectRatio = CaptureEngineConfiguration::AspectRatio;
using plat::base::Dict;
using plat::base::Value;
namespace key = plat::av::key;

// A frame of the given size with a format description (and no pixels).
plat::media::SampleBufferRef frame_of(int32_t width, int32_t height) {
  // Passes no pixel buffer, so any size the configuration finds in this frame must come from its
  // format description.
  return plat::media::SampleBuffer::make_video(
      nullptr,
      plat::media::FormatDescription::make_video(
          static_cast<uint32_t>(plat::gfx::PixelFormat::bgra32), {width, height}),
      {plat::media::Time::make(1, 30), plat::media::Time::zero(), plat::media::Time::invalid()});
}

// Width and height as read back from a settings dictionary. A side is empty when its entry is
// missing, so a dictionary with no size entries compares equal to Sized{}.
struct Sized {
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  bool operator==(const Sized&) const = default;
};

// Gives an empty Sized when there is no dictionary, and reads each side only if its key is
// present.
Sized size_of(const std::optional<Dict>& settings) {
  Sized size;
  if (!settings) return size;
  if (const auto w = plat::base::lookup(*settings, key::width)) size.width = w->as_int();
  if (const auto h = plat::base::lookup(*settings, key::height)) size.height = h->as_int();
  return size;
}

// Lets gtest print a Sized in failure messages, with "none" for a missing side.
std::ostream& operator<<(std::ostream& out, const Sized& size) {
  auto text = [](std::optional<int64_t> v) { return v ? std::to_string(*v) : std::string("none"); };
  return out << text(size.width) << " x " << text(size.height);
}

TEST(CaptureEngineVideoConfigurationTest, Defaults) {
  CaptureEngineVideoConfiguration configuration;
  // The default of 2 000 000 must hold both for an instance and for the public constant.
  EXPECT_EQ(configuration.bit_rate(), 2'000'000);
  EXPECT_EQ(CaptureEngineVideoConfiguration::video_bit_rate_default, 2'000'000);
  EXPECT_EQ(configuration.dimensions(), std::nullopt);
  EXPECT_EQ(configuration.aspect_ratio(), AspectRatio::active());
  EXPECT_TRUE(configuration.transform().is_identity());
  EXPECT_EQ(configuration.codec(), plat::av::codec::h264);
  EXPECT_EQ(configuration.profile_level(), std::nullopt);
  EXPECT_EQ(configuration.scaling_mode(), plat::av::scaling::resize_aspect_fill);
  EXPECT_EQ(configuration.max_key_frame_interval(), std::nullopt);
  EXPECT_EQ(configuration.timescale(), std::nullopt);
  EXPECT_EQ(configuration.maximum_capture_duration(), std::nullopt);
  EXPECT_EQ(configuration.preset(), plat::capture::Preset::high());
}

// Worked cases for 1920 x 1080: active keeps the width and cuts 1080 to 1072 (67 x 16); standard
// gives 1920 x 3 / 4 = 1440; widescreen gives 1920 x 9 / 16 = 1080, cut to 1072; custom(3, 4)
// gives 1920 x 4 / 3 = 2560. Square gives 1072 x 1072 here and 720 x 720 for the portrait frame.
// Every other named ratio keeps 1280 x 720.
TEST(CaptureEngineVideoConfigurationTest, SizeOfACameraFrameUnderEachAspectRatio) {
  struct Case {
    int32_t width, height;
    AspectRatio rule;
    Sized expected;
  };
  const Case cases[] = {
      {1920, 1080, AspectRatio::active(), {1920, 1072}},
      {1920, 1080, AspectRatio::square(), {1072, 1072}},
      {1920, 1080, AspectRatio::standard(), {1920, 1440}},
      {1920, 1080, AspectRatio::widescreen(), {1920, 1072}},
      {1920, 1080, AspectRatio::custom(3, 4), {1920, 2560}},
      {1280, 720, AspectRatio::active(), {1280, 720}},
      {1280, 720, AspectRatio::standard_landscape(), {1280, 720}},
      {1280, 720, AspectRatio::widescreen_landscape(), {1280, 720}},
      {1280, 720, AspectRatio::twitter(), {1280, 720}},
      {1280, 720, AspectRatio::youtube(), {1280, 720}},
      {1280, 720, AspectRatio::instagram(), {1280, 720}},
      {1280, 720, AspectRatio::instagram_landscape(), {1280, 720}},
      {1280, 720, AspectRatio::instagram_stories(), {1280, 720}},
      {1280, 720, AspectRatio::cinematic(), {1280, 720}},
      {720, 1280, AspectRatio::square(), {720, 720}},
      // Truncation toward zero before rounding: 1000 x 3 / 4 = 750 -> 736.
      {1000, 600, AspectRatio::standard(), {992, 736}},
      // A negative custom height rounds toward zero.
      {640, 480, AspectRatio::custom(16, -9), {640, -352}},
  };
  // A fresh configuration for each case, so that only the aspect ratio differs from the defaults.
  for (const Case& c : cases) {
    CaptureEngineVideoConfiguration configuration;
    configuration.set_aspect_ratio(c.rule);
    EXPECT_EQ(
        size_of(configuration.avcapture_settings_dictionary(frame_of(c.width, c.height), nullptr)),
        c.expected)
        << c.width << " x " << c.height << " " << c.rule.description();
  }
}

// 1280 x 720 from the format description beats the 352 x 288 pixel buffer. A buffer without a
// format description, or no buffer, falls back to the pixel buffer, and with neither there are no
// size entries.
TEST(CaptureEngineVideoConfigurationTest, DimensionsWinThenSampleBufferThenPixelBuffer) {
  const auto pixels = plat::gfx::PixelBuffer::create(352, 288, plat::gfx::PixelFormat::bgra32);
  const auto without_format = plat::media::sim::make_video_buffer(
      {.width = 64, .height = 48, .with_format_description = false});

  CaptureEngineVideoConfiguration configuration;
  EXPECT_EQ(size_of(configuration.avcapture_settings_dictionary(frame_of(1280, 720), pixels)),
            (Sized{1280, 720}));
  EXPECT_EQ(size_of(configuration.avcapture_settings_dictionary(without_format, pixels)),
            (Sized{352, 288}));
  EXPECT_EQ(size_of(configuration.avcapture_settings_dictionary(nullptr, pixels)),
            (Sized{352, 288}));
  EXPECT_EQ(size_of(configuration.avcapture_settings_dictionary(without_format, nullptr)), Sized{});

  // Explicit dimensions beat both buffers and are truncated, then cut to a multiple of 16: 1000.9
  // -> 1000 -> 992 and 500.5 -> 500 -> 496.
  configuration.set_dimensions(plat::geo::Size{1000.9, 500.5});
  EXPECT_EQ(size_of(configuration.avcapture_settings_dictionary(frame_of(1280, 720), pixels)),
            (Sized{992, 496}));
  // Explicit dimensions work with no buffers at all, and negatives go toward zero: -40.7 -> -40 ->
  // -32, and 33.9 -> 33 -> 32.
  configuration.set_dimensions(plat::geo::Size{-40.7, 33.9});
  EXPECT_EQ(size_of(configuration.avcapture_settings_dictionary(nullptr, nullptr)),
            (Sized{-32, 32}));
}

// Each case makes the size impossible to compute for a 1920 x 1080 frame. For example, custom(1, 3
// 000 000) asks for a height of 1920 x 3 000 000, past the 32-bit range, and a 3e9 dimension is
// past it as well.
TEST(CaptureEngineVideoConfigurationTest, SizesThatCannotBeComputedGiveNoSizeEntries) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::optional<plat::geo::Size> dimensions;
    AspectRatio rule;
  };
  const Case cases[] = {
      {"custom width zero", std::nullopt, AspectRatio::custom(0, 4)},
      {"custom width negative", std::nullopt, AspectRatio::custom(-3, 4)},
      {"product beyond 64 bits", std::nullopt, AspectRatio::custom(1, INT64_MAX)},
      {"height beyond 32 bits", std::nullopt, AspectRatio::custom(1, 3'000'000)},
      {"infinite dimensions", plat::geo::Size{inf, 100}, AspectRatio::active()},
      {"not-a-number dimensions", plat::geo::Size{100, std::nan("")}, AspectRatio::active()},
      {"dimensions beyond 32 bits", plat::geo::Size{100, 3e9}, AspectRatio::active()},
  };
  for (const Case& c : cases) {
    CaptureEngineVideoConfiguration configuration;
    configuration.set_dimensions(c.dimensions);
    configuration.set_aspect_ratio(c.rule);
    const auto settings =
        configuration.avcapture_settings_dictionary(frame_of(1920, 1080), nullptr);
    // The dictionary must still exist and keep its codec entry; only the size entries are left
    // out.
    ASSERT_TRUE(settings) << c.what;
    EXPECT_EQ(size_of(settings), Sized{}) << c.what;
    EXPECT_EQ(plat::base::lookup(*settings, key::codec), Value(plat::av::codec::h264)) << c.what;
  }
}

// With no buffers there are no size entries, so these dictionaries show everything else.
// Compression always holds the average bit rate, frame reordering off and an expected frame rate
// of 30. It gains the profile level and the maximum key frame interval only once they are set.
TEST(CaptureEngineVideoConfigurationTest, CodecScalingAndCompressionProperties) {
  CaptureEngineVideoConfiguration configuration;
  const Dict bare{
      {std::string(key::codec), plat::av::codec::h264},
      {std::string(key::scaling_mode), plat::av::scaling::resize_aspect_fill},
      {std::string(key::compression), Dict{{std::string(key::average_bit_rate), 2'000'000},
                                           {std::string(key::allow_frame_reordering), false},
                                           {std::string(key::expected_frame_rate), 30}}},
  };
  EXPECT_EQ(configuration.avcapture_settings_dictionary(nullptr, nullptr), bare);

  configuration.set_bit_rate(5'000'000);
  configuration.set_max_key_frame_interval(30);
  configuration.set_profile_level(std::string(plat::av::profile::h264_high_auto));
  configuration.set_codec(std::string(plat::av::codec::hevc));
  configuration.set_scaling_mode(std::string(plat::av::scaling::resize));
  const Dict full{
      {std::string(key::codec), plat::av::codec::hevc},
      {std::string(key::scaling_mode), plat::av::scaling::resize},
      {std::string(key::compression),
       Dict{{std::string(key::average_bit_rate), 5'000'000},
            {std::string(key::allow_frame_reordering), false},
            {std::string(key::expected_frame_rate), 30},
            {std::string(key::profile_level), plat::av::profile::h264_high_auto},
            {std::string(key::max_key_frame_interval), 30}}},
  };
  EXPECT_EQ(configuration.avcapture_settings_dictionary(nullptr, nullptr), full);
}

// Options win even over explicit dimensions and a frame: the result is exactly the options, with
// no codec or size entries added.
TEST(CaptureEngineVideoConfigurationTest, OptionsAreReturnedUnchanged) {
  CaptureEngineVideoConfiguration configuration;
  configuration.set_dimensions(plat::geo::Size{640, 480});
  const Dict options{{"only", "this"}};
  configuration.set_options(options);
  EXPECT_EQ(configuration.avcapture_settings_dictionary(frame_of(1920, 1080), nullptr), options);
}

}  // namespace
}  // namespace molk_zuzo
