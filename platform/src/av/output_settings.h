#pragma once
// Output-settings dictionaries of writer inputs, checked and turned into encoder settings.

#include <memory>
#include <optional>

#include <plat/base/value.h>
#include <plat/media/format_description.h>
#include <plat/media/media_type.h>

#include "av/audio_encoder.h"
#include "av/video_encoder.h"

namespace plat::av {

struct ResolvedSettings {
  media::MediaType type = media::MediaType::video;
  VideoEncoderSettings video;
  AudioEncoderSettings audio;
};

// None when the settings cannot be used for that media type (see writer_input.h for the rules).
std::optional<ResolvedSettings> resolve_settings(media::MediaType type,
                                                 const std::optional<base::Dict>& settings,
                                                 const media::FormatDescription* hint);

}  // namespace plat::av
