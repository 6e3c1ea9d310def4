/*
 * Checks how CaptureEngineAudioConfiguration builds its capture settings dictionary. The tests
 * cover its defaults with no buffer, the sample rate and channel count it takes from the first
 * audio buffer, the fallback when stored values are zero, and when a channel layout entry appears.
 * They also check that set options replace the whole computation. Buffers come from the platform
 * simulator, so no capture device is needed.
 */
#include <molk_zuzo/capture_engine/capture_engine_audio_configuration.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <plat/av/settings_keys.h>
#include <plat/media/sim.h>

namespace molk_zuzo {
namespace {

using plat::base::Dict;
using plat::base::Value;
namespace key = plat::av::key;

// Builds a simulated audio buffer of 16 frames; with_layout false leaves out the channel layout,
// which the NoLayoutEntry test relies on.
plat::media::SampleBufferRef audio_of(double rate, int channels, bool with_layout = true) {
  return plat::media::sim::make_audio_buffer({.sample_rate = rate,
                                              .channels = channels,
                                              .frames = 16,
                                              .with_channel_layout = with_layout});
}

TEST(CaptureEngineAudioConfigurationTest, Defaults) {
  CaptureEngineAudioConfiguration configuration;
  EXPECT_EQ(configuration.bit_rate(), 96'000);
  EXPECT_EQ(configuration.sample_rate(), std::nullopt);
  EXPECT_EQ(configuration.channels_count(), std::nullopt);
  EXPECT_EQ(configuration.format(), 1633772320u);
  EXPECT_EQ(CaptureEngineAudioConfiguration::audio_sample_rate_default, 44'100);
  EXPECT_EQ(CaptureEngineAudioConfiguration::audio_channels_count_default, 2);

  // With both buffers null, the rate and channel entries come from the class defaults 44'100 and
  // 2, while the stored values stay unset.
  const Dict expected{
      {std::string(key::encoder_bit_rate), 96'000},
      {std::string(key::sample_rate), 44'100.0},
      {std::string(key::channels), 2},
      {std::string(key::format_id), 1633772320u},
  };
  EXPECT_EQ(configuration.avcapture_settings_dictionary(nullptr, nullptr), expected);
}

TEST(CaptureEngineAudioConfigurationTest, ValuesFromTheFirstBuffer) {
  struct Case {
    const char* what;
    std::optional<double> rate;
    std::optional<int64_t> channels;
    double expected_rate;
    int64_t expected_channels;
  };
  // Unless both values are already set, the buffer's 48'000 Hz mono replaces both of them
  // together. A lone set value such as 22'050 is discarded too.
  const Case cases[] = {
      {"fresh configuration takes both", std::nullopt, std::nullopt, 48'000, 1},
      {"one missing value replaces both", 22'050, std::nullopt, 48'000, 1},
      {"the other missing value likewise", std::nullopt, 6, 48'000, 1},
      {"both set are kept", 22'050, 6, 22'050, 6},
  };
  for (const Case& c : cases) {
    CaptureEngineAudioConfiguration configuration;
    configuration.set_sample_rate(c.rate);
    configuration.set_channels_count(c.channels);
    // The dictionary call also writes the chosen values back into the configuration, which the two
    // expectations after it check.
    const auto settings = configuration.avcapture_settings_dictionary(audio_of(48'000, 1), nullptr);
    ASSERT_TRUE(settings) << c.what;
    EXPECT_EQ(plat::base::lookup(*settings, key::sample_rate), Value(c.expected_rate)) << c.what;
    EXPECT_EQ(plat::base::lookup(*settings, key::channels), Value(c.expected_channels)) << c.what;
    EXPECT_EQ(configuration.sample_rate(), c.expected_rate) << c.what;
    EXPECT_EQ(configuration.channels_count(), c.expected_channels) << c.what;
    // The layout entry follows the buffer's single channel even in the case that keeps 6
    // configured channels.
    EXPECT_EQ(plat::base::lookup(*settings, key::channel_layout),
              Value(plat::media::channel_layout_data(1)))
        << c.what;
  }
}

// Zero counts as unusable for the dictionary, which falls back to 44'100 and 2. A video buffer
// supplies no audio values, and the stored zeros are not overwritten.
TEST(CaptureEngineAudioConfigurationTest, ZeroValuesFallBackAndAVideoBufferChangesNothing) {
  CaptureEngineAudioConfiguration configuration;
  configuration.set_sample_rate(0);
  configuration.set_channels_count(0);
  configuration.set_bit_rate(128'000);
  const auto video = plat::media::sim::make_video_buffer();
  const Dict expected{
      {std::string(key::encoder_bit_rate), 128'000},
      {std::string(key::sample_rate), 44'100.0},
      {std::string(key::channels), 2},
      {std::string(key::format_id), 1633772320u},
  };
  EXPECT_EQ(configuration.avcapture_settings_dictionary(video, nullptr), expected);
  EXPECT_EQ(configuration.sample_rate(), 0);
  EXPECT_EQ(configuration.channels_count(), 0);
}

TEST(CaptureEngineAudioConfigurationTest, NoLayoutEntryWithoutAChannelLayout) {
  CaptureEngineAudioConfiguration configuration;
  // The buffer is built without a channel layout, so the layout key must be absent while the
  // channel count still comes through as 2.
  const auto settings =
      configuration.avcapture_settings_dictionary(audio_of(44'100, 2, false), nullptr);
  ASSERT_TRUE(settings);
  EXPECT_EQ(plat::base::lookup(*settings, key::channel_layout), std::nullopt);
  EXPECT_EQ(plat::base::lookup(*settings, key::channels), Value(2));
}

TEST(CaptureEngineAudioConfigurationTest, OptionsAreReturnedUnchanged) {
  CaptureEngineAudioConfiguration configuration;
  const Dict options{{"lacks", "everything"}};
  configuration.set_options(options);
  // Once options are set, they come back verbatim, even without the usual keys, and the buffer is
  // never read, so the sample rate stays unset.
  EXPECT_EQ(configuration.avcapture_settings_dictionary(audio_of(48'000, 1), nullptr), options);
  EXPECT_EQ(configuration.sample_rate(), std::nullopt);
}

}  // namespace
}  // namespace molk_zuzo
