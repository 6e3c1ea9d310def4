#pragma once
// Video output settings of the engine: bit rate, output size rule, codec, key frames, writer
// transform and recording timescale, turned into the video writer input's settings dictionary.
// Thread contract as for CaptureEngineConfiguration.
//
// Settings dictionary (`avcapture_settings_dictionary`), unless `options` is set (then returned
// unchanged):
//   size: from `dimensions` (fractions dropped); else from the sample buffer's video dimensions
//     w x h under `aspect_ratio` (square: min(w, h) both ways; standard: w x w*3/4; widescreen:
//     w x w*9/16; custom(cw, ch): w x w*ch/cw; every other case: w x h); else from the pixel
//     buffer's size; else no size. Each size is then rounded toward zero to a multiple of 16
//     (1080 becomes 1072).
//     A size that cannot be computed — a custom ratio whose width is not positive, a result
//     outside the 32-bit range, dimensions that are not finite or outside that range — gives
//     no size entries, so the writer input cannot be made from the dictionary.
//   codec, scaling mode, and compression properties {average bit rate, frame reordering off,
//     expected frame rate 30, profile level and maximum key-frame interval when set}.

#include <cstdint>
#include <optional>
#include <string>

#include <plat/geo/transform.h>
#include <plat/media/time.h>

#include <molk_zuzo/capture_engine/capture_engine_configuration.h>

namespace molk_zuzo {

class CaptureEngineVideoConfiguration : public CaptureEngineConfiguration {
 public:
  static constexpr int64_t video_bit_rate_default = 2'000'000;

  // Bit rate 2 000 000, no dimensions, aspect ratio active, identity transform, H.264, no
  // profile level, scaling resize-aspect-fill, no key-frame interval, timescale or maximum
  // capture duration.
  CaptureEngineVideoConfiguration();

  // Average bit rate, bits per second.
  virtual int64_t bit_rate() const;
  virtual void set_bit_rate(int64_t bit_rate);
  // A fixed output size; wins over every other size rule.
  virtual std::optional<plat::geo::Size> dimensions() const;
  virtual void set_dimensions(std::optional<plat::geo::Size> dimensions);
  // The size rule applied to the camera frame when no dimensions are set; also the crop ratio
  // of photos taken from video frames.
  virtual AspectRatio aspect_ratio() const;
  virtual void set_aspect_ratio(AspectRatio aspect_ratio);
  // Given to the video writer input (the track's preferred transform).
  virtual plat::geo::Transform transform() const;
  virtual void set_transform(plat::geo::Transform transform);
  // A plat::av::codec value.
  virtual std::string codec() const;
  virtual void set_codec(std::string codec);
  // A plat::av::profile value; written only when set.
  virtual std::optional<std::string> profile_level() const;
  virtual void set_profile_level(std::optional<std::string> profile_level);
  // A plat::av::scaling value.
  virtual std::string scaling_mode() const;
  virtual void set_scaling_mode(std::string scaling_mode);
  // Written only when set.
  virtual std::optional<int64_t> max_key_frame_interval() const;
  virtual void set_max_key_frame_interval(std::optional<int64_t> interval);
  // Frame-duration scale of the recording session's appends (above 1 spreads frames apart).
  virtual std::optional<double> timescale() const;
  virtual void set_timescale(std::optional<double> timescale);
  // Clip length at which recording stops itself.
  virtual std::optional<plat::media::Time> maximum_capture_duration() const;
  virtual void set_maximum_capture_duration(std::optional<plat::media::Time> duration);

  std::optional<plat::base::Dict> avcapture_settings_dictionary(
      const plat::media::SampleBufferRef& sample_buffer,
      const std::shared_ptr<plat::gfx::PixelBuffer>& pixel_buffer) override;

 private:
  // Rounds the integer size entries of `config` toward zero to multiples of `divisor`.
  void update(plat::base::Dict& config, int64_t divisor) const;

  int64_t bit_rate_ = video_bit_rate_default;
  std::optional<plat::geo::Size> dimensions_;
  AspectRatio aspect_ratio_ = AspectRatio::active();
  plat::geo::Transform transform_;
  std::string codec_;
  std::optional<std::string> profile_level_;
  std::string scaling_mode_;
  std::optional<int64_t> max_key_frame_interval_;
  std::optional<double> timescale_;
  std::optional<plat::media::Time> maximum_capture_duration_;
};

}  // namespace molk_zuzo
