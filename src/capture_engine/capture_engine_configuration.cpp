/*
 * Base capture configuration: holds a preset, which starts as high, and optional settings options,
 * both behind one mutex. Its settings dictionary is the options as set, whatever the buffers.
 */
#include <molk_zuzo/capture_engine/capture_engine_configuration.h>

namespace molk_zuzo {

CaptureEngineConfiguration::CaptureEngineConfiguration() : preset_(plat::capture::Preset::high()) {}

CaptureEngineConfiguration::~CaptureEngineConfiguration() = default;

plat::capture::Preset CaptureEngineConfiguration::preset() const {
  std::lock_guard lock(mutex_);
  return preset_;
}

void CaptureEngineConfiguration::set_preset(plat::capture::Preset preset) {
  std::lock_guard lock(mutex_);
  preset_ = std::move(preset);
}

// Returns a copy made under the lock, so the caller can use it without holding mutex_.
std::optional<plat::base::Dict> CaptureEngineConfiguration::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void CaptureEngineConfiguration::set_options(std::optional<plat::base::Dict> options) {
  std::lock_guard lock(mutex_);
  options_ = std::move(options);
}

std::optional<plat::base::Dict> CaptureEngineConfiguration::avcapture_settings_dictionary(
    const plat::media::SampleBufferRef&, const std::shared_ptr<plat::gfx::PixelBuffer>&) {
  // Both buffers are ignored. An unset options value gives an empty result.
  return options();
}

}  // namespace molk_zuzo
