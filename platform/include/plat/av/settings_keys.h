#pragma once
// Keys and values of the output-settings dictionaries that writer inputs are made from.
//
// Video: {codec, width, height, scaling_mode, compression: {average_bit_rate,
// allow_frame_reordering, expected_frame_rate, profile_level, max_key_frame_interval,
// average_non_droppable_frame_rate}}. Audio: {format_id, sample_rate, channels,
// encoder_bit_rate, channel_layout}.

#include <cstdint>
#include <string_view>

namespace plat::av {

namespace key {
inline constexpr std::string_view codec = "VideoCodec";
inline constexpr std::string_view width = "VideoWidth";
inline constexpr std::string_view height = "VideoHeight";
inline constexpr std::string_view scaling_mode = "VideoScalingMode";
inline constexpr std::string_view compression = "VideoCompressionProperties";
inline constexpr std::string_view average_bit_rate = "AverageBitRate";
inline constexpr std::string_view allow_frame_reordering = "AllowFrameReordering";
inline constexpr std::string_view expected_frame_rate = "ExpectedSourceFrameRate";
inline constexpr std::string_view profile_level = "ProfileLevel";
inline constexpr std::string_view max_key_frame_interval = "MaxKeyFrameInterval";
inline constexpr std::string_view average_non_droppable_frame_rate =
    "AverageNonDroppableFrameRate";
inline constexpr std::string_view format_id = "FormatID";
inline constexpr std::string_view sample_rate = "SampleRate";
inline constexpr std::string_view channels = "NumberOfChannels";
inline constexpr std::string_view encoder_bit_rate = "EncoderBitRate";
inline constexpr std::string_view channel_layout = "ChannelLayout";
}  // namespace key

// Values of key::codec.
namespace codec {
inline constexpr std::string_view h264 = "avc1";
inline constexpr std::string_view hevc = "hvc1";
inline constexpr std::string_view jpeg = "jpeg";
}  // namespace codec

// Values of key::scaling_mode.
namespace scaling {
inline constexpr std::string_view resize_aspect_fill = "ResizeAspectFill";
inline constexpr std::string_view resize_aspect = "ResizeAspect";
inline constexpr std::string_view resize = "Resize";
}  // namespace scaling

// Values of key::profile_level.
namespace profile {
inline constexpr std::string_view h264_baseline_auto = "H264_Baseline_AutoLevel";
inline constexpr std::string_view h264_main_auto = "H264_Main_AutoLevel";
inline constexpr std::string_view h264_high_auto = "H264_High_AutoLevel";
}  // namespace profile

// Values of key::format_id (unsigned 32-bit four-character codes).
namespace audio_format {
inline constexpr uint32_t mpeg4_aac = 1633772320;  // 'aac '
inline constexpr uint32_t linear_pcm = 1819304813;  // 'lpcm'
}  // namespace audio_format

}  // namespace plat::av
