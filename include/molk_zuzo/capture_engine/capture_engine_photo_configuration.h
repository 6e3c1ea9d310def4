#pragma once
// Still-photo settings of the engine, turned into the photo output's settings dictionary.
// Thread contract as for CaptureEngineConfiguration.
//
// Photo dictionary (`avcapture_dictionary`), unless `options` is set (then returned unchanged):
// the codec, and with `generate_thumbnail` the first preview pixel format that default photo
// settings offer, when there is one.

#include <optional>
#include <string>

#include <plat/capture/flash_mode.h>

#include <molk_zuzo/capture_engine/capture_engine_configuration.h>

namespace molk_zuzo {

class CaptureEnginePhotoConfiguration : public CaptureEngineConfiguration {
 public:
  // HEVC, no thumbnail, high resolution, portrait matte and raw capture off, flash off.
  CaptureEnginePhotoConfiguration();

  // A plat::av::codec value.
  virtual std::string codec() const;
  virtual void set_codec(std::string codec);
  // Asks for a preview pixel format.
  virtual bool generate_thumbnail() const;
  virtual void set_generate_thumbnail(bool generate);
  virtual bool is_high_resolution_enabled() const;
  virtual void set_high_resolution_enabled(bool enabled);
  virtual bool is_portrait_effects_matte_enabled() const;
  virtual void set_portrait_effects_matte_enabled(bool enabled);
  // Stored only; nothing reads it.
  virtual bool is_raw_capture_enabled() const;
  virtual void set_raw_capture_enabled(bool enabled);
  virtual plat::capture::FlashMode flash_mode() const;
  virtual void set_flash_mode(plat::capture::FlashMode mode);

  virtual std::optional<plat::base::Dict> avcapture_dictionary();

 private:
  std::string codec_;
  bool generate_thumbnail_ = false;
  bool high_resolution_enabled_ = false;
  bool portrait_effects_matte_enabled_ = false;
  bool raw_capture_enabled_ = false;
  plat::capture::FlashMode flash_mode_ = plat::capture::FlashMode::off;
};

}  // namespace molk_zuzo
