#pragma once
// The device: its physical orientation and its short model name. Simulated: both change only
// through ui::sim (portrait and "iPhone" by default). Readable from any thread without waiting
// for the main queue (the values are kept as atomic snapshots).

#include <atomic>
#include <mutex>
#include <string>

#include <plat/notify/name.h>

namespace plat::ui {

// The platform's values.
enum class DeviceOrientation : int {
  unknown = 0,
  portrait = 1,
  portrait_upside_down = 2,
  landscape_left = 3,
  landscape_right = 4,
  face_up = 5,
  face_down = 6,
};

// Posted on the thread that changed the physical orientation; sender: &Device::current().
inline constexpr notify::Name device_orientation_did_change{"DeviceOrientationDidChange"};

class Device {
 public:
  static Device& current();

  DeviceOrientation orientation() const;
  std::string localized_model() const;

  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

 private:
  Device() = default;
  friend struct DeviceAccess;

  std::atomic<DeviceOrientation> orientation_{DeviceOrientation::portrait};
  mutable std::mutex model_mutex_;
  std::string localized_model_ = "iPhone";
};

}  // namespace plat::ui
