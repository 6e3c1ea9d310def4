/*
 * Holds video capture and encoding settings behind one mutex and turns them into a writer settings
 * dictionary, starting from H.264 and aspect-fill scaling. A dictionary from options() is returned
 * unchanged. Otherwise the frame size comes from the fixed dimensions, else from the sample
 * buffer's format reshaped by the aspect-ratio rule, else from the pixel buffer. update then
 * rounds the size down to multiples of 16, and the codec, the scaling mode and a compression
 * sub-dictionary follow.
 */
#include <molk_zuzo/capture_engine/capture_engine_video_configuration.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <plat/av/settings_keys.h>
#include <plat/gfx/pixel_buffer.h>

namespace molk_zuzo {

namespace {

using plat::base::Dict;
using Kind = CaptureEngineConfiguration::AspectRatio::Kind;

// Sides are held in 64 bits so that the aspect-ratio products are formed before the 32-bit range
// check.
struct FrameSize {
  int64_t width;
  int64_t height;
};

bool fits_int32(int64_t n) {
  return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
}

// A dimension with its fraction dropped; none when not finite or outside the 32-bit range.
std::optional<int64_t> whole(double value) {
  // NaN and infinities give none before any cast.
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  if (truncated < std::numeric_limits<int32_t>::min() ||
      truncated > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int64_t>(truncated);
}

// w x num / den in 64 bits, truncating toward zero; none for a non-positive denominator or a
// result outside the 32-bit range.
std::optional<int64_t> scaled(int64_t w, int64_t num, int64_t den) {
  if (den <= 0) return std::nullopt;
  int64_t product = 0;
  // The product is checked for 64-bit overflow before dividing; w = 1920, num = 9, den = 16 gives
  // 17280 / 16 = 1080.
  if (__builtin_mul_overflow(w, num, &product)) return std::nullopt;
  const int64_t result = product / den;
  if (!fits_int32(result)) return std::nullopt;
  return result;
}

// Square takes the shorter side for both sides. Standard, widescreen and custom keep the width and
// set the height to w x 3/4, w x 9/16 or w x rule.h() / rule.w(). Any other kind keeps the frame
// size. For 1920 x 1080 under standard the result is 1920 x 1440.
std::optional<FrameSize> size_for_aspect_ratio(const CaptureEngineConfiguration::AspectRatio& rule,
                                               int64_t w, int64_t h) {
  std::optional<int64_t> height;
  switch (rule.kind()) {
    case Kind::square: {
      const int64_t side = std::min(w, h);
      return FrameSize{side, side};
    }
    case Kind::standard: height = scaled(w, 3, 4); break;
    case Kind::widescreen: height = scaled(w, 9, 16); break;
    // A rule.w() of zero or less gives no height, and so no size at all.
    case Kind::custom: height = scaled(w, rule.h(), rule.w()); break;
    default: return FrameSize{w, h};
  }
  if (!height) return std::nullopt;
  return FrameSize{w, *height};
}

}  // namespace

CaptureEngineVideoConfiguration::CaptureEngineVideoConfiguration()
    : codec_(plat::av::codec::h264), scaling_mode_(plat::av::scaling::resize_aspect_fill) {}

int64_t CaptureEngineVideoConfiguration::bit_rate() const {
  std::lock_guard lock(mutex_);
  return bit_rate_;
}

void CaptureEngineVideoConfiguration::set_bit_rate(int64_t bit_rate) {
  std::lock_guard lock(mutex_);
  bit_rate_ = bit_rate;
}

std::optional<plat::geo::Size> CaptureEngineVideoConfiguration::dimensions() const {
  std::lock_guard lock(mutex_);
  return dimensions_;
}

void CaptureEngineVideoConfiguration::set_dimensions(std::optional<plat::geo::Size> dimensions) {
  std::lock_guard lock(mutex_);
  dimensions_ = dimensions;
}

CaptureEngineConfiguration::AspectRatio CaptureEngineVideoConfiguration::aspect_ratio() const {
  std::lock_guard lock(mutex_);
  return aspect_ratio_;
}

void CaptureEngineVideoConfiguration::set_aspect_ratio(AspectRatio aspect_ratio) {
  std::lock_guard lock(mutex_);
  aspect_ratio_ = aspect_ratio;
}

plat::geo::Transform CaptureEngineVideoConfiguration::transform() const {
  std::lock_guard lock(mutex_);
  return transform_;
}

void CaptureEngineVideoConfiguration::set_transform(plat::geo::Transform transform) {
  std::lock_guard lock(mutex_);
  transform_ = transform;
}

std::string CaptureEngineVideoConfiguration::codec() const {
  std::lock_guard lock(mutex_);
  return codec_;
}

void CaptureEngineVideoConfiguration::set_codec(std::string codec) {
  std::lock_guard lock(mutex_);
  codec_ = std::move(codec);
}

std::optional<std::string> CaptureEngineVideoConfiguration::profile_level() const {
  std::lock_guard lock(mutex_);
  return profile_level_;
}

void CaptureEngineVideoConfiguration::set_profile_level(std::optional<std::string> profile_level) {
  std::lock_guard lock(mutex_);
  profile_level_ = std::move(profile_level);
}

std::string CaptureEngineVideoConfiguration::scaling_mode() const {
  std::lock_guard lock(mutex_);
  return scaling_mode_;
}

void CaptureEngineVideoConfiguration::set_scaling_mode(std::string scaling_mode) {
  std::lock_guard lock(mutex_);
  scaling_mode_ = std::move(scaling_mode);
}

std::optional<int64_t> CaptureEngineVideoConfiguration::max_key_frame_interval() const {
  std::lock_guard lock(mutex_);
  return max_key_frame_interval_;
}

void CaptureEngineVideoConfiguration::set_max_key_frame_interval(std::optional<int64_t> interval) {
  std::lock_guard lock(mutex_);
  max_key_frame_interval_ = interval;
}

std::optional<double> CaptureEngineVideoConfiguration::timescale() const {
  std::lock_guard lock(mutex_);
  return timescale_;
}

void CaptureEngineVideoConfiguration::set_timescale(std::optional<double> timescale) {
  std::lock_guard lock(mutex_);
  timescale_ = timescale;
}

std::optional<plat::media::Time> CaptureEngineVideoConfiguration::maximum_capture_duration() const {
  std::lock_guard lock(mutex_);
  return maximum_capture_duration_;
}

void CaptureEngineVideoConfiguration::set_maximum_capture_duration(
    std::optional<plat::media::Time> duration) {
  std::lock_guard lock(mutex_);
  maximum_capture_duration_ = duration;
}

std::optional<Dict> CaptureEngineVideoConfiguration::avcapture_settings_dictionary(
    const plat::media::SampleBufferRef& sample_buffer,
    const std::shared_ptr<plat::gfx::PixelBuffer>& pixel_buffer) {
  if (auto given = options()) return given;

  std::optional<FrameSize> size;
  // Fixed dimensions win over both buffers; if either side is not finite or is outside 32 bits, no
  // width or height key is written.
  if (const auto fixed = dimensions()) {
    const auto width = whole(fixed->width);
    const auto height = whole(fixed->height);
    if (width && height) size = FrameSize{*width, *height};
  } else if (const auto format = sample_buffer ? sample_buffer->format_description() : nullptr) {
    const plat::media::Dimensions frame = format->video_dimensions();
    // The aspect-ratio rule is applied only in this branch.
    size = size_for_aspect_ratio(aspect_ratio(), frame.width, frame.height);
  } else if (pixel_buffer) {
    size = FrameSize{pixel_buffer->width(), pixel_buffer->height()};
  }

  Dict config;
  if (size) {
    config[std::string(plat::av::key::width)] = size->width;
    config[std::string(plat::av::key::height)] = size->height;
  }
  // Runs before the other keys are written and touches only width and height: 1080 becomes 1072,
  // and 1920 stays.
  update(config, 16);
  config[std::string(plat::av::key::codec)] = codec();
  config[std::string(plat::av::key::scaling_mode)] = scaling_mode();

  Dict compression;
  compression[std::string(plat::av::key::average_bit_rate)] = bit_rate();
  // Reordering is always off and the expected rate is fixed at 30; transform, timescale and
  // maximum capture duration are not written by this method.
  compression[std::string(plat::av::key::allow_frame_reordering)] = false;
  compression[std::string(plat::av::key::expected_frame_rate)] = 30;
  if (const auto level = profile_level()) {
    compression[std::string(plat::av::key::profile_level)] = *level;
  }
  if (const auto interval = max_key_frame_interval()) {
    compression[std::string(plat::av::key::max_key_frame_interval)] = *interval;
  }
  config[std::string(plat::av::key::compression)] = std::move(compression);
  return config;
}

// Subtracts the C++ remainder, which truncates toward zero, so -20 gives -16. Missing or
// non-integer entries are skipped, and the divisor must be non-zero.
void CaptureEngineVideoConfiguration::update(Dict& config, int64_t divisor) const {
  for (const auto key : {plat::av::key::width, plat::av::key::height}) {
    const auto entry = config.find(std::string(key));
    if (entry == config.end() || !entry->second.is_int()) continue;
    const int64_t n = *entry->second.as_int();
    entry->second = n - n % divisor;
  }
}

}  // namespace molk_zuzo
