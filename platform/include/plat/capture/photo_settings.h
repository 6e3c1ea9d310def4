#pragma once
// Settings of one still-photo capture: the format dictionary it was made from, whether a
// high-resolution photo is asked for, the flash mode, and a unique identifier that the capture's
// resolved settings carry. A value type; safe to copy between threads.
//
// The default settings offer one preview pixel format, BGRA, whatever the device.

#include <cstdint>
#include <vector>

#include <plat/base/value.h>
#include <plat/capture/flash_mode.h>
#include <plat/gfx/pixel_buffer.h>

namespace plat::capture {

class PhotoSettings {
 public:
  // A new default, with an empty format.
  static PhotoSettings default_settings() { return PhotoSettings(base::Dict()); }
  // New settings with `format` as their format (codec and preview keys, kept for the record:
  // the layer writes JPEG whatever the codec).
  static PhotoSettings with_format(base::Dict format) { return PhotoSettings(std::move(format)); }

  // Different for every settings object made; copies keep it.
  int64_t unique_id() const { return unique_id_; }
  const base::Dict& format() const { return format_; }
  bool is_high_resolution_photo_enabled() const { return high_resolution_; }
  void set_high_resolution_photo_enabled(bool enabled) { high_resolution_ = enabled; }
  FlashMode flash_mode() const { return flash_mode_; }
  void set_flash_mode(FlashMode mode) { flash_mode_ = mode; }

  // Pixel formats a preview image of this capture can be delivered in, preferred first.
  std::vector<gfx::PixelFormat> available_preview_formats() const {
    return {gfx::PixelFormat::bgra32};
  }

 private:
  explicit PhotoSettings(base::Dict format);

  int64_t unique_id_;
  base::Dict format_;
  bool high_resolution_ = false;
  FlashMode flash_mode_ = FlashMode::off;
};

}  // namespace plat::capture
