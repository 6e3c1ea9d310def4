#include <plat/capture/photo_output.h>

namespace plat::capture {

std::vector<FlashMode> PhotoOutput::supported_flash_modes() const {
  const auto video = connection(media::MediaType::video);
  if (video && video->input()->device()->has_flash())
    return {FlashMode::off, FlashMode::on, FlashMode::automatic};
  return {FlashMode::off};
}

bool PhotoOutput::is_high_resolution_capture_enabled() const {
  std::lock_guard lock(mutex_);
  return high_resolution_;
}

void PhotoOutput::set_high_resolution_capture_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  high_resolution_ = enabled;
}

}  // namespace plat::capture
