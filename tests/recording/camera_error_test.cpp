/*
 * Checks CameraError's cases. Each payload-free case has its English text and bridges into
 * plat::base::Error under the domain "MOLK_ZUZO.CameraError", with its listed position (1 to 8) as
 * code. The asset-writer case carries its cause as the underlying error.
 */
#include <molk_zuzo/recording/camera_error.h>

#include <gtest/gtest.h>

#include <string>

namespace molk_zuzo {
namespace {

TEST(CameraErrorTest, EachCaseHasItsEnglishTextAndItsPositionAsCode) {
  struct Case {
    CameraError error;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {CameraError::could_not_add_asset_writer_video_input(), 1,
       "Could not add asset writer video input"},
      {CameraError::could_not_add_asset_writer_audio_input(), 2,
       "Could not add asset writer audio input"},
      {CameraError::could_not_get_audio_sample_buffer_format_description(), 3,
       "Could not get current audio sample buffer format description"},
      {CameraError::could_not_get_stream_basic_description_of_audio_sample_buffer(), 4,
       "Could not get stream basic description of audio sample buffer"},
      {CameraError::could_not_complete_writing_video(), 5, "Could not complete writing the video"},
      {CameraError::could_not_apply_audio_output_settings(), 6,
       "Could not apply audio output settings"},
      {CameraError::could_not_write_audio_data(), 7, "Could not write audio data, recording aborted"},
      {CameraError::could_not_write_video_data(), 8, "Could not write video data, recording aborted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.error_description(), c.text);
    // These cases carry no payload error.
    EXPECT_FALSE(c.error.error().has_value());
    const plat::base::Error bridged = c.error.to_error();
    EXPECT_EQ(bridged.domain, "MOLK_ZUZO.CameraError");
    EXPECT_EQ(bridged.code, c.code) << c.text;
    EXPECT_EQ(bridged.description, c.text);
  }
}

// The cause's text follows ", error: " unchanged. The bridged error has code 0 and keeps the cause
// itself as its underlying error.
TEST(CameraErrorTest, AssetWriterFailureAppendsThePayloadsTextDirectly) {
  const plat::base::Error cause("plat", 3, "The file type is not supported");
  const CameraError error = CameraError::could_not_create_asset_writer(cause);

  EXPECT_EQ(error.error_description(),
            "Could not create asset writer, error: The file type is not supported");
  const plat::base::Error bridged = error.to_error();
  EXPECT_EQ(bridged.code, 0);
  ASSERT_NE(bridged.underlying, nullptr);
  EXPECT_EQ(*bridged.underlying, cause);
}

}  // namespace
}  // namespace molk_zuzo
