#pragma once
// The pixel size a picture file says it has, read from its header alone (nothing is decoded), so
// that a picture too large to show is refused before its pixels take memory. Knows PNG, JPEG, BMP
// and the binary and text PNM kinds (PBM, PGM, PPM). Pure functions; thread-safe.

#include <cstdint>
#include <string>

#include <plat/base/error.h>

namespace molk_demo {

struct PictureSize {
  int64_t width = 0;
  int64_t height = 0;
};

// The largest picture --image shows, in pixels.
inline constexpr int64_t max_picture_pixels = 40'000'000;

// The size in the header of the file at `path`; an error naming the file when it cannot be read
// or is none of the known kinds.
plat::base::Result<PictureSize> read_picture_size(const std::string& path);

}  // namespace molk_demo
