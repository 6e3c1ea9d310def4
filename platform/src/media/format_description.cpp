/*
 * Builds format descriptions for video and audio, and encodes audio channel layouts as small byte
 * blobs. pcm derives a packed linear-PCM stream description from the rate, channel count and
 * sample format. make_audio stores that description with an optional layout blob, which
 * channel_layout_data writes and channel_layout_channels reads back. Video descriptions keep the
 * pixel dimensions and a clean aperture stored with a top-left origin, flipped on request. The
 * constructor takes a Passkey, so descriptions are created only through the make_ factories.
 */
#include <plat/media/format_description.h>

#include <cstring>
#include <vector>

namespace plat::media {
namespace {

constexpr uint32_t mono_tag = (100u << 16) | 1;
constexpr uint32_t stereo_tag = (101u << 16) | 2;
constexpr uint32_t discrete_tag = 147u << 16;

// Writes v little-endian, lowest byte first, which is the order get_u32 reads back.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get_u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

AudioStreamDescription AudioStreamDescription::pcm(double sample_rate, int channels,
                                                   SampleFormat format) {
  // Example: stereo int16 gives 2 bytes per sample, 4 bytes per frame and per packet, and 16 bits
  // per channel; float32 uses 4 bytes per sample.
  const uint32_t bytes = format == SampleFormat::int16 ? 2 : 4;
  AudioStreamDescription d;
  d.sample_rate = sample_rate;
  d.format_id = audio_format::linear_pcm;
  d.format_flags = audio_format::flag_is_packed |
                   (format == SampleFormat::int16 ? audio_format::flag_is_signed_integer
                                                  : audio_format::flag_is_float);
  d.bytes_per_frame = bytes * static_cast<uint32_t>(channels);
  d.bytes_per_packet = d.bytes_per_frame;
  d.frames_per_packet = 1;
  d.channels_per_frame = static_cast<uint32_t>(channels);
  d.bits_per_channel = bytes * 8;
  return d;
}

// The layout is 12 bytes: the tag word, then two zero words. The low 16 bits of every tag carry
// the channel count, e.g. 6 channels give discrete_tag | 6, and that field is what
// channel_layout_channels decodes.
base::Data channel_layout_data(int channels) {
  const uint32_t tag = channels == 1   ? mono_tag
                       : channels == 2 ? stereo_tag
                                       : discrete_tag | static_cast<uint32_t>(channels & 0xffff);
  std::vector<uint8_t> bytes;
  put_u32(bytes, tag);
  put_u32(bytes, 0);
  put_u32(bytes, 0);
  return base::Data(std::move(bytes));
}

std::optional<int> channel_layout_channels(const base::Data& layout) {
  // A blob shorter than the three words, or whose tag has zero in its low 16 bits, yields no
  // count.
  if (layout.size() < 12) return std::nullopt;
  const int channels = static_cast<int>(get_u32(layout.data()) & 0xffff);
  if (channels < 1) return std::nullopt;
  return channels;
}

FormatDescription::FormatDescription(Passkey, MediaType type, uint32_t subtype)
    : media_type_(type), subtype_(subtype) {}

std::shared_ptr<const FormatDescription> FormatDescription::make_video(
    uint32_t subtype, Dimensions dimensions, std::optional<geo::Rect> clean_aperture) {
  auto d = std::make_shared<FormatDescription>(Passkey{}, MediaType::video, subtype);
  d->dimensions_ = dimensions;
  // Without an explicit aperture, the whole frame is used, e.g. 0, 0, 1920, 1080.
  d->clean_aperture_ =
      clean_aperture.value_or(geo::Rect(0, 0, dimensions.width, dimensions.height));
  return d;
}

std::shared_ptr<const FormatDescription> FormatDescription::make_audio(
    AudioStreamDescription description, std::optional<base::Data> channel_layout) {
  auto d = std::make_shared<FormatDescription>(Passkey{}, MediaType::audio, description.format_id);
  d->audio_ = description;
  d->channel_layout_ = std::move(channel_layout);
  return d;
}

geo::Rect FormatDescription::clean_aperture(bool origin_top_left) const {
  if (origin_top_left) return clean_aperture_;
  geo::Rect r = clean_aperture_;
  // Flips to a bottom-left origin: with height 1080, aperture y 10 and aperture height 1000, y
  // becomes 1080 - 1010 = 70.
  r.origin.y = dimensions_.height - (clean_aperture_.origin.y + clean_aperture_.size.height);
  return r;
}

// The first flag is ignored. Without the clean aperture, the full pixel dimensions are returned as
// doubles.
geo::Size FormatDescription::presentation_dimensions(bool, bool use_clean_aperture) const {
  if (use_clean_aperture) return clean_aperture_.size;
  return {static_cast<double>(dimensions_.width), static_cast<double>(dimensions_.height)};
}

std::optional<AudioStreamDescription> FormatDescription::audio_description() const {
  if (media_type_ != MediaType::audio) return std::nullopt;
  return audio_;
}

}  // namespace plat::media
