#pragma once
// Format descriptions of video and audio samples. Immutable once made; shared through
// `std::shared_ptr<const FormatDescription>` and safe to read from any thread.
//
// Video: a pixel-format or codec four-character code, the coded dimensions and a clean aperture
// (the whole picture unless given); pixels are square. Audio: a stream basic description and an
// optional channel layout record (see `channel_layout_data`).

#include <cstdint>
#include <memory>
#include <optional>

#include <plat/base/data.h>
#include <plat/geo/point.h>
#include <plat/geo/rect.h>
#include <plat/media/media_type.h>

namespace plat::media {

struct Dimensions {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Dimensions&) const = default;
};

// Format identifiers and flags of audio stream descriptions.
namespace audio_format {
inline constexpr uint32_t linear_pcm = 0x6c70636d;  // 'lpcm'
inline constexpr uint32_t mpeg4_aac = 0x61616320;   // 'aac '
inline constexpr uint32_t flag_is_float = 1;
inline constexpr uint32_t flag_is_signed_integer = 4;
inline constexpr uint32_t flag_is_packed = 8;
}  // namespace audio_format

// Layout of interleaved PCM samples in memory.
enum class SampleFormat { int16, float32 };

struct AudioStreamDescription {
  double sample_rate = 0;
  uint32_t format_id = 0;
  uint32_t format_flags = 0;
  uint32_t bytes_per_packet = 0;
  uint32_t frames_per_packet = 0;
  uint32_t bytes_per_frame = 0;
  uint32_t channels_per_frame = 0;
  uint32_t bits_per_channel = 0;

  // Interleaved linear PCM of the given sample format.
  static AudioStreamDescription pcm(double sample_rate, int channels, SampleFormat format);
  bool is_linear_pcm() const { return format_id == audio_format::linear_pcm; }
  bool is_float() const { return (format_flags & audio_format::flag_is_float) != 0; }
  bool operator==(const AudioStreamDescription&) const = default;
};

// Our channel layout record: 12 bytes, little endian {layout tag, channel bitmap, number of
// channel descriptions = 0}. The tag's low 16 bits hold the channel count.
base::Data channel_layout_data(int channels);
// The channel count of a layout record; none when the record is malformed.
std::optional<int> channel_layout_channels(const base::Data& layout);

class FormatDescription {
 public:
  static std::shared_ptr<const FormatDescription> make_video(
      uint32_t subtype, Dimensions dimensions, std::optional<geo::Rect> clean_aperture = {});
  static std::shared_ptr<const FormatDescription> make_audio(
      AudioStreamDescription description, std::optional<base::Data> channel_layout = {});

  MediaType media_type() const { return media_type_; }
  // The pixel format or codec code for video, the format identifier for audio.
  uint32_t media_subtype() const { return subtype_; }
  // Zero for audio.
  Dimensions video_dimensions() const { return dimensions_; }
  // The clean picture; with `origin_top_left` false the y origin counts from the bottom.
  geo::Rect clean_aperture(bool origin_top_left) const;
  // Size after pixel aspect (always square here) and, when asked, the clean aperture.
  geo::Size presentation_dimensions(bool use_pixel_aspect_ratio, bool use_clean_aperture) const;
  // None for video.
  std::optional<AudioStreamDescription> audio_description() const;
  std::optional<base::Data> channel_layout() const { return channel_layout_; }

  struct Passkey {
   private:
    Passkey() = default;
    friend class FormatDescription;
  };
  FormatDescription(Passkey, MediaType type, uint32_t subtype);

 private:
  const MediaType media_type_;
  const uint32_t subtype_;
  Dimensions dimensions_;
  geo::Rect clean_aperture_;
  AudioStreamDescription audio_;
  std::optional<base::Data> channel_layout_;
};

}  // namespace plat::media
