#pragma once
// Support for the device tests: a camera with a flash and a torch as the only registered device,
// and device changes made under the configuration lock as a test's set-up. Main thread.

#include <gtest/gtest.h>

#include <functional>

#include <plat/capture/device.h>
#include <plat/capture/sim.h>

namespace molk_zuzo::testing {

// Registers a manual back camera ("camera") with a flash and a torch in place of every other
// device, and gives it.
inline plat::capture::DevicePtr install_camera_with_flash_and_torch() {
  auto spec = plat::capture::DeviceSpec::camera("camera", plat::capture::Position::back,
                                                plat::capture::synthetic_camera());
  spec.emission = plat::capture::Emission::manual;
  spec.capabilities.flash = true;
  spec.capabilities.torch = true;
  plat::capture::sim::Registry::install({spec});
  return plat::capture::sim::Registry::devices().front();
}

// Runs `change` on `device` under its configuration lock.
inline void change_locked(plat::capture::Device& device,
                          const std::function<void(plat::capture::Device&)>& change) {
  ASSERT_TRUE(device.lock_for_configuration());
  change(device);
  device.unlock_for_configuration();
}

}  // namespace molk_zuzo::testing
