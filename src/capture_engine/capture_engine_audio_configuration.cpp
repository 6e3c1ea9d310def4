/*
 * Holds the audio encoder settings behind a mutex and builds the settings dictionary from them.
 * Options set on the base configuration take precedence. Otherwise a missing sample rate or
 * channel count is learnt from the first sample buffer that describes its audio stream, and any
 * value still missing or zero falls back to a default. Each accessor takes the lock by itself, so
 * the lock is not held across a whole build.
 */
#include <molk_zuzo/capture_engine/capture_engine_audio_configuration.h>

#include <plat/av/settings_keys.h>

namespace molk_zuzo {

CaptureEngineAudioConfiguration::CaptureEngineAudioConfiguration()
    : format_(plat::av::audio_format::mpeg4_aac) {}

int64_t CaptureEngineAudioConfiguration::bit_rate() const {
  // Each getter and setter holds mutex_ only for its own read or write.
  std::lock_guard lock(mutex_);
  return bit_rate_;
}

void CaptureEngineAudioConfiguration::set_bit_rate(int64_t bit_rate) {
  std::lock_guard lock(mutex_);
  bit_rate_ = bit_rate;
}

std::optional<double> CaptureEngineAudioConfiguration::sample_rate() const {
  std::lock_guard lock(mutex_);
  return sample_rate_;
}

void CaptureEngineAudioConfiguration::set_sample_rate(std::optional<double> sample_rate) {
  std::lock_guard lock(mutex_);
  sample_rate_ = sample_rate;
}

std::optional<int64_t> CaptureEngineAudioConfiguration::channels_count() const {
  std::lock_guard lock(mutex_);
  return channels_count_;
}

void CaptureEngineAudioConfiguration::set_channels_count(std::optional<int64_t> channels_count) {
  std::lock_guard lock(mutex_);
  channels_count_ = channels_count;
}

uint32_t CaptureEngineAudioConfiguration::format() const {
  std::lock_guard lock(mutex_);
  return format_;
}

void CaptureEngineAudioConfiguration::set_format(uint32_t format) {
  std::lock_guard lock(mutex_);
  format_ = format;
}

std::optional<plat::base::Dict> CaptureEngineAudioConfiguration::avcapture_settings_dictionary(
    const plat::media::SampleBufferRef& sample_buffer,
    const std::shared_ptr<plat::gfx::PixelBuffer>&) {
  // Options given on the base configuration are returned as they are, and nothing below is
  // applied.
  if (auto given = options()) return given;

  plat::base::Dict config;
  config[std::string(plat::av::key::encoder_bit_rate)] = bit_rate();

  if (const auto format = sample_buffer ? sample_buffer->format_description() : nullptr) {
    // If either value is missing, both are taken from the stream. The setters store them, so later
    // calls reuse them without reading a buffer.
    if (!sample_rate() || !channels_count()) {
      if (const auto stream = format->audio_description()) {
        set_sample_rate(stream->sample_rate);
        set_channels_count(stream->channels_per_frame);
      }
    }
    // The channel layout is copied from the buffer on each call and is never stored.
    if (const auto layout = format->channel_layout()) {
      config[std::string(plat::av::key::channel_layout)] = *layout;
    }
  }

  const auto rate = sample_rate();
  config[std::string(plat::av::key::sample_rate)] =
      rate && *rate != 0 ? *rate : audio_sample_rate_default;
  const auto channels = channels_count();
  config[std::string(plat::av::key::channels)] =
      channels && *channels != 0 ? *channels : audio_channels_count_default;
  config[std::string(plat::av::key::format_id)] = format();
  return config;
}

}  // namespace molk_zuzo
