/*
 * Checks the photo configuration's defaults, the dictionary it builds for the platform capture
 * settings, and that its switches and flash mode keep what was set. By default it uses HEVC with
 * flash off and the high preset, and gives no settings dictionary. Options set on it replace the
 * built dictionary entirely and also become the settings dictionary.
 */
#include <molk_zuzo/capture_engine/capture_engine_photo_configuration.h>

#include <gtest/gtest.h>

#include <string>

#include <plat/av/settings_keys.h>
#include <plat/gfx/pixel_buffer.h>

namespace molk_zuzo {
namespace {

using plat::base::Dict;

TEST(CaptureEnginePhotoConfigurationTest, Defaults) {
  CaptureEnginePhotoConfiguration configuration;
  EXPECT_EQ(configuration.codec(), plat::av::codec::hevc);
  EXPECT_FALSE(configuration.generate_thumbnail());
  EXPECT_FALSE(configuration.is_high_resolution_enabled());
  EXPECT_FALSE(configuration.is_portrait_effects_matte_enabled());
  EXPECT_FALSE(configuration.is_raw_capture_enabled());
  EXPECT_EQ(configuration.flash_mode(), plat::capture::FlashMode::off);
  EXPECT_EQ(configuration.preset(), plat::capture::Preset::high());
  // With no options there is no settings dictionary at all, even though avcapture_dictionary
  // already has a codec entry.
  EXPECT_EQ(configuration.avcapture_settings_dictionary(nullptr, nullptr), std::nullopt);
}

TEST(CaptureEnginePhotoConfigurationTest, PhotoDictionary) {
  CaptureEnginePhotoConfiguration configuration;
  const std::string codec_key(plat::av::key::codec);
  EXPECT_EQ(configuration.avcapture_dictionary(), (Dict{{codec_key, plat::av::codec::hevc}}));

  // After both changes the dictionary gains a BGRA 32-bit pixel format entry next to the JPEG
  // codec; this test does not show which of the two changes brings it.
  configuration.set_generate_thumbnail(true);
  configuration.set_codec(std::string(plat::av::codec::jpeg));
  EXPECT_EQ(configuration.avcapture_dictionary(),
            (Dict{{codec_key, plat::av::codec::jpeg},
                  {plat::gfx::key::pixel_format,
                   static_cast<uint32_t>(plat::gfx::PixelFormat::bgra32)}}));

  // Options replace the whole dictionary, so the codec entry is gone, and the settings dictionary
  // goes from none to these options.
  const Dict options{{"no", "codec"}};
  configuration.set_options(options);
  EXPECT_EQ(configuration.avcapture_dictionary(), options);
  EXPECT_EQ(configuration.avcapture_settings_dictionary(nullptr, nullptr), options);
}

// These values are only stored and read back; no dictionary is checked here.
TEST(CaptureEnginePhotoConfigurationTest, StoredSwitches) {
  CaptureEnginePhotoConfiguration configuration;
  configuration.set_high_resolution_enabled(true);
  configuration.set_portrait_effects_matte_enabled(true);
  configuration.set_raw_capture_enabled(true);
  configuration.set_flash_mode(plat::capture::FlashMode::automatic);
  EXPECT_TRUE(configuration.is_high_resolution_enabled());
  EXPECT_TRUE(configuration.is_portrait_effects_matte_enabled());
  EXPECT_TRUE(configuration.is_raw_capture_enabled());
  EXPECT_EQ(configuration.flash_mode(), plat::capture::FlashMode::automatic);
}

}  // namespace
}  // namespace molk_zuzo
