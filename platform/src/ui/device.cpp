/*
 * Gives the process-wide Device, never deleted; orientation is read atomically and the model name
 * is copied under its mutex.
 */
#include <plat/ui/device.h>

namespace plat::ui {

Device& Device::current() {
  static Device& device = *new Device;
  return device;
}

DeviceOrientation Device::orientation() const { return orientation_.load(); }

std::string Device::localized_model() const {
  std::lock_guard lock(model_mutex_);
  return localized_model_;
}

}  // namespace plat::ui
