#pragma once
// The still-photo output of a capture session: its flash modes, high-resolution switch,
// portrait-matte support (never) and the observed flash-scene flag, which changes only through
// `sim::set_flash_scene`. Thread-safe.

#include <memory>
#include <mutex>
#include <vector>

#include <plat/capture/flash_mode.h>
#include <plat/capture/output.h>
#include <plat/kvo/property.h>

namespace plat::capture {

class PhotoOutput final : public Output {
 public:
  static std::shared_ptr<PhotoOutput> make() { return std::make_shared<PhotoOutput>(); }
  OutputKind kind() const override { return OutputKind::photo; }
  bool accepts(media::MediaType media) const override {
    return media == media::MediaType::video;
  }

  // Off only, or off, on and auto when the connected camera has a flash.
  std::vector<FlashMode> supported_flash_modes() const;
  bool is_high_resolution_capture_enabled() const;
  void set_high_resolution_capture_enabled(bool enabled);
  bool supports_portrait_effects_matte_delivery() const { return false; }

  kvo::Property<bool> is_flash_scene{false};

 private:
  mutable std::mutex mutex_;
  bool high_resolution_ = false;
};

}  // namespace plat::capture
