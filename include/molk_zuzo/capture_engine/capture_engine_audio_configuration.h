#pragma once
// Audio output settings of the engine: bit rate, sample rate, channel count and format, turned
// into the audio writer input's settings dictionary. Thread contract as for
// CaptureEngineConfiguration.
//
// Settings dictionary (`avcapture_settings_dictionary`; the pixel buffer is ignored), unless
// `options` is set (then returned unchanged): encoder bit rate; when the sample buffer has a
// format description: if the sample rate or the channel count is unset, both are overwritten
// from its stream description and kept in this configuration; its channel layout bytes, when
// it has a layout; then the sample rate (44 100 when unset or 0), the channel count (2 when
// unset or 0) and the format identifier.

#include <cstdint>
#include <optional>

#include <molk_zuzo/capture_engine/capture_engine_configuration.h>

namespace molk_zuzo {

class CaptureEngineAudioConfiguration : public CaptureEngineConfiguration {
 public:
  static constexpr int64_t audio_bit_rate_default = 96'000;
  static constexpr double audio_sample_rate_default = 44'100;
  static constexpr int64_t audio_channels_count_default = 2;

  // Bit rate 96 000, no sample rate or channel count, format MPEG-4 AAC.
  CaptureEngineAudioConfiguration();

  // Encoder bit rate, bits per second.
  virtual int64_t bit_rate() const;
  virtual void set_bit_rate(int64_t bit_rate);
  // Hz; filled from the first buffer when missing.
  virtual std::optional<double> sample_rate() const;
  virtual void set_sample_rate(std::optional<double> sample_rate);
  // Filled from the first buffer when missing.
  virtual std::optional<int64_t> channels_count() const;
  virtual void set_channels_count(std::optional<int64_t> channels_count);
  // Audio format identifier (plat::av::audio_format).
  virtual uint32_t format() const;
  virtual void set_format(uint32_t format);

  std::optional<plat::base::Dict> avcapture_settings_dictionary(
      const plat::media::SampleBufferRef& sample_buffer,
      const std::shared_ptr<plat::gfx::PixelBuffer>& pixel_buffer) override;

 private:
  int64_t bit_rate_ = audio_bit_rate_default;
  std::optional<double> sample_rate_;
  std::optional<int64_t> channels_count_;
  uint32_t format_;
};

}  // namespace molk_zuzo
