#pragma once
// Writes an animated GIF file with giflib (see plat/imageio/destination.h for the format rules).
// Internal to the imageio area; used on one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <plat/base/status.h>
#include <plat/gfx/bitmap.h>

namespace plat::imageio {

struct GifFrame {
  std::shared_ptr<const gfx::Bitmap> bitmap;
  // Hundredths of a second.
  uint16_t delay = 0;
};

// Writes the frames under the partial name of `path` and renames the file to `path` once whole,
// replacing a file or a symbolic link there (never writing through it); on failure the partial
// file is removed and `path` left as it was.
// REQUIRES: at least one frame.
base::Status write_gif(const std::string& path, uint16_t loop_count,
                       const std::vector<GifFrame>& frames);

// The 16-bit fields of the file from property values in seconds and counts.
uint16_t gif_delay_hundredths(double seconds);
uint16_t gif_loop_count(double count);

}  // namespace plat::imageio
