#pragma once
// A change to a capture device under its configuration lock, as every engine control makes it.
// Runs on the caller's thread.

#include <string>
#include <string_view>

#include <plat/capture/device.h>
#include <plat/log/log.h>

namespace molk_zuzo {

// Locks `device`, runs `change` and unlocks. When the lock fails, nothing changes and one line
// says "CaptureEngine, <control> failed to lock device for configuration".
template <typename Change>
void change_device_locked(plat::capture::Device& device, std::string_view control,
                          Change&& change) {
  if (!device.lock_for_configuration()) {
    plat::log::print("CaptureEngine, " + std::string(control) +
                     " failed to lock device for configuration");
    return;
  }
  change();
  device.unlock_for_configuration();
}

}  // namespace molk_zuzo
