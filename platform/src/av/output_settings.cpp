/*
 * Checks a writer input's output-settings dictionary and turns it into encoder settings for one
 * media type. resolve_settings picks video_settings or audio_settings by type. Each one starts
 * from the format hint (dimensions, or sample rate and channels), lets the dictionary override
 * those values, and then rejects a result outside the encoder's limits. With no dictionary the
 * hint alone is used; a dictionary that is present must name a codec or format the encoder takes.
 * The readers number, positive_int and text turn absent, non-numeric or non-finite entries into
 * none, so callers treat such entries as not given.
 */
#include "av/output_settings.h"

#include <algorithm>
#include <cmath>

#include <plat/av/settings_keys.h>

namespace plat::av {
namespace {

// The rates audio_settings accepts after all overrides: 44100 passes, while 44101 fails, as does 0
// when there is neither a hint nor a setting.
constexpr int aac_rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                             22050, 16000, 12000, 11025, 8000,  7350};

// None when the key is missing, is not a number, or is NaN or infinite.
std::optional<double> number(const base::Dict& dict, std::string_view key) {
  const auto value = base::lookup(dict, key);
  if (!value) return std::nullopt;
  const auto d = value->as_double();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Accepts 1 to one billion and truncates, so 2.9 becomes 2 and 0.5 gives none; the upper bound
// keeps the int cast in range.
std::optional<int> positive_int(const base::Dict& dict, std::string_view key) {
  const auto d = number(dict, key);
  if (!d || *d < 1 || *d > 1'000'000'000) return std::nullopt;
  return static_cast<int>(*d);
}

std::optional<std::string> text(const base::Dict& dict, std::string_view key) {
  const auto value = base::lookup(dict, key);
  return value ? value->as_string() : std::nullopt;
}

// Every compression entry is optional, and each one leaves the default in place when absent; a bit
// rate or frame rate of zero or less is ignored rather than rejected.
void apply_compression(const base::Dict& c, VideoEncoderSettings& v) {
  if (const auto rate = number(c, key::average_bit_rate); rate && *rate > 0) {
    v.average_bit_rate = static_cast<int64_t>(*rate);
  }
  if (const auto reorder = base::lookup(c, key::allow_frame_reordering)) {
    // Any non-zero number turns reordering on, and a non-numeric value leaves the default.
    if (const auto b = reorder->as_double()) v.allow_frame_reordering = *b != 0;
  }
  if (const auto fps = number(c, key::expected_frame_rate); fps && *fps > 0) {
    v.expected_frame_rate = *fps;
  }
  if (const auto gop = positive_int(c, key::max_key_frame_interval)) {
    v.max_key_frame_interval = *gop;
  }
  // Only the three auto profile levels are mapped; any other level leaves the profile as it was.
  if (const auto level = text(c, key::profile_level)) {
    if (*level == profile::h264_high_auto) v.profile = "high";
    if (*level == profile::h264_main_auto) v.profile = "main";
    if (*level == profile::h264_baseline_auto) v.profile = "baseline";
  }
}

std::optional<VideoEncoderSettings> video_settings(const std::optional<base::Dict>& settings,
                                                   const media::FormatDescription* hint) {
  VideoEncoderSettings v;
  // The hint's dimensions are only a fallback, and a hint of another media type is ignored.
  if (hint && hint->media_type() == media::MediaType::video) {
    v.width = hint->video_dimensions().width;
    v.height = hint->video_dimensions().height;
  }
  if (settings) {
    const auto codec_name = text(*settings, key::codec);
    // Once a dictionary is given, the codec entry is required and must be H.264 or HEVC.
    if (!codec_name) return std::nullopt;
    if (*codec_name == codec::h264) {
      v.codec = VideoEncoderSettings::Codec::h264;
    } else if (*codec_name == codec::hevc) {
      v.codec = VideoEncoderSettings::Codec::hevc;
    } else {
      return std::nullopt;
    }
    const auto width = positive_int(*settings, key::width);
    const auto height = positive_int(*settings, key::height);
    // Width and height come as a pair; giving only one of them rejects the settings.
    if (width.has_value() != height.has_value()) return std::nullopt;
    if (width) {
      v.width = *width;
      v.height = *height;
    }
    if (const auto mode = text(*settings, key::scaling_mode)) {
      // Any scaling mode other than resize-aspect-fill turns aspect fill off.
      v.aspect_fill = *mode == scaling::resize_aspect_fill;
    }
    if (const auto c = base::lookup(*settings, key::compression)) {
      // A compression entry that is not a dictionary is skipped.
      if (const base::Dict* dict = c->dict_if()) apply_compression(*dict, v);
    }
  }
  // A side under 2 pixels rejects the settings, whichever source the size came from.
  if (v.width < 2 || v.height < 2) return std::nullopt;
  return v;
}

std::optional<AudioEncoderSettings> audio_settings(const std::optional<base::Dict>& settings,
                                                   const media::FormatDescription* hint) {
  AudioEncoderSettings a;
  // Zero marks a value as unknown, so with neither a hint nor a setting the final checks reject
  // the settings.
  a.sample_rate = 0;
  a.channels = 0;
  if (hint) {
    if (const auto asbd = hint->audio_description()) {
      a.sample_rate = static_cast<int>(std::lround(asbd->sample_rate));
      a.channels = static_cast<int>(asbd->channels_per_frame);
    }
  }
  if (settings) {
    const auto format = base::lookup(*settings, key::format_id);
    // The format id must be present and must equal the AAC id.
    if (!format || format->as_int() != static_cast<int64_t>(audio_format::mpeg4_aac)) {
      return std::nullopt;
    }
    if (const auto rate = number(*settings, key::sample_rate)) {
      // A given rate of zero or less rejects the settings outright instead of falling back to the
      // hint; 44100.4 rounds to 44100.
      if (*rate <= 0) return std::nullopt;
      a.sample_rate = static_cast<int>(std::lround(*rate));
    }
    // An explicit channel count wins over a channel layout and is truncated; a layout whose
    // channel count cannot be read keeps the hint's count.
    if (const auto channels = number(*settings, key::channels)) {
      a.channels = static_cast<int>(*channels);
    } else if (const auto layout = base::lookup(*settings, key::channel_layout)) {
      if (const auto data = layout->as_data()) {
        a.channels = media::channel_layout_channels(*data).value_or(a.channels);
      }
    }
    if (const auto rate = number(*settings, key::encoder_bit_rate); rate && *rate > 0) {
      a.bit_rate = static_cast<int64_t>(*rate);
    }
  }
  // The final count must be 1 to 8 and the rate must be in aac_rates, whichever source they came
  // from.
  if (a.channels < 1 || a.channels > 8) return std::nullopt;
  if (std::find(std::begin(aac_rates), std::end(aac_rates), a.sample_rate) ==
      std::end(aac_rates)) {
    return std::nullopt;
  }
  return a;
}

}  // namespace

// Only the half of the result for the chosen type is filled, and the other half keeps its
// defaults; any type other than video is handled as audio.
std::optional<ResolvedSettings> resolve_settings(media::MediaType type,
                                                 const std::optional<base::Dict>& settings,
                                                 const media::FormatDescription* hint) {
  ResolvedSettings r;
  r.type = type;
  if (type == media::MediaType::video) {
    const auto v = video_settings(settings, hint);
    if (!v) return std::nullopt;
    r.video = *v;
  } else {
    const auto a = audio_settings(settings, hint);
    if (!a) return std::nullopt;
    r.audio = *a;
  }
  return r;
}

}  // namespace plat::av
