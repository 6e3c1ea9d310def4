#pragma once
// Settings of one still-photo capture. A value type; safe to copy between threads.
//
// The default settings offer one preview pixel format, BGRA, whatever the device.

#include <vector>

#include <plat/gfx/pixel_buffer.h>

namespace plat::capture {

class PhotoSettings {
 public:
  // A new default.
  static PhotoSettings default_settings() { return PhotoSettings(); }

  // Pixel formats a preview image of this capture can be delivered in, preferred first.
  std::vector<gfx::PixelFormat> available_preview_formats() const {
    return {gfx::PixelFormat::bgra32};
  }
};

}  // namespace plat::capture
