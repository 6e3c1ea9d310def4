#pragma once
// The results of one still-photo capture: the settings it was taken with, the photo (its
// metadata dictionary, its file data and a portrait matte when one was delivered) and the matte
// itself. Value types; safe to copy between threads.

#include <cstdint>
#include <optional>

#include <plat/base/data.h>
#include <plat/base/value.h>
#include <plat/capture/flash_mode.h>
#include <plat/media/format_description.h>

namespace plat::capture {

struct ResolvedPhotoSettings {
  int64_t unique_id = 0;
  media::Dimensions photo_dimensions;
  FlashMode flash_mode = FlashMode::off;
};

// A depth-derived matte separating a person from the background; the layer delivers none.
struct PortraitMatte {
  media::Dimensions dimensions;
};

struct Photo {
  ResolvedPhotoSettings resolved_settings;
  base::Dict metadata;
  // The encoded photo (JPEG); none when encoding failed.
  std::optional<base::Data> file_data;
  std::optional<PortraitMatte> portrait_matte;
};

}  // namespace plat::capture
