/*
 * Holds photo capture settings behind one mutex, which each getter and setter locks on its own,
 * and builds the settings dictionary for a capture. The codec starts as HEVC. avcapture_dictionary
 * returns the options() dictionary when there is one. Otherwise it writes the codec and, when a
 * thumbnail is requested, the first preview pixel format that the default photo settings offer.
 */
#include <molk_zuzo/capture_engine/capture_engine_photo_configuration.h>

#include <plat/av/settings_keys.h>
#include <plat/capture/photo_settings.h>
#include <plat/gfx/pixel_buffer.h>

namespace molk_zuzo {

CaptureEnginePhotoConfiguration::CaptureEnginePhotoConfiguration()
    : codec_(plat::av::codec::hevc) {}

std::string CaptureEnginePhotoConfiguration::codec() const {
  std::lock_guard lock(mutex_);
  return codec_;
}

void CaptureEnginePhotoConfiguration::set_codec(std::string codec) {
  std::lock_guard lock(mutex_);
  codec_ = std::move(codec);
}

bool CaptureEnginePhotoConfiguration::generate_thumbnail() const {
  std::lock_guard lock(mutex_);
  return generate_thumbnail_;
}

void CaptureEnginePhotoConfiguration::set_generate_thumbnail(bool generate) {
  std::lock_guard lock(mutex_);
  generate_thumbnail_ = generate;
}

bool CaptureEnginePhotoConfiguration::is_high_resolution_enabled() const {
  std::lock_guard lock(mutex_);
  return high_resolution_enabled_;
}

void CaptureEnginePhotoConfiguration::set_high_resolution_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  high_resolution_enabled_ = enabled;
}

bool CaptureEnginePhotoConfiguration::is_portrait_effects_matte_enabled() const {
  std::lock_guard lock(mutex_);
  return portrait_effects_matte_enabled_;
}

void CaptureEnginePhotoConfiguration::set_portrait_effects_matte_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  portrait_effects_matte_enabled_ = enabled;
}

bool CaptureEnginePhotoConfiguration::is_raw_capture_enabled() const {
  std::lock_guard lock(mutex_);
  return raw_capture_enabled_;
}

void CaptureEnginePhotoConfiguration::set_raw_capture_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  raw_capture_enabled_ = enabled;
}

plat::capture::FlashMode CaptureEnginePhotoConfiguration::flash_mode() const {
  std::lock_guard lock(mutex_);
  return flash_mode_;
}

void CaptureEnginePhotoConfiguration::set_flash_mode(plat::capture::FlashMode mode) {
  std::lock_guard lock(mutex_);
  flash_mode_ = mode;
}

std::optional<plat::base::Dict> CaptureEnginePhotoConfiguration::avcapture_dictionary() {
  // When options() returns a dictionary, it is returned as it stands, and no field of this class
  // is added to it.
  if (auto given = options()) return given;
  plat::base::Dict config;
  // Each getter takes the lock separately, so a setter on another thread can run between these
  // reads and the dictionary may mix old and new values.
  config[std::string(plat::av::key::codec)] = codec();
  if (generate_thumbnail()) {
    const auto formats =
        plat::capture::PhotoSettings::default_settings().available_preview_formats();
    // With no preview formats the pixel format key is left out; the resolution, matte, raw and
    // flash fields are not written here.
    if (!formats.empty()) {
      config[plat::gfx::key::pixel_format] = static_cast<uint32_t>(formats.front());
    }
  }
  return config;
}

}  // namespace molk_zuzo
