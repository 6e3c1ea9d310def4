#pragma once
// The kind of a capture device (built-in microphone, wide-angle camera, …), named by text so
// that any kind, also one that no device has, is representable: a search with an unknown kind
// finds nothing. A value type; safe to use from any thread.

#include <string>
#include <utility>

namespace plat::capture {

class DeviceType {
 public:
  explicit DeviceType(std::string name) : name_(std::move(name)) {}

  static DeviceType built_in_microphone() { return DeviceType("built_in_microphone"); }
  static DeviceType built_in_wide_angle_camera() { return DeviceType("built_in_wide_angle_camera"); }
  static DeviceType built_in_telephoto_camera() { return DeviceType("built_in_telephoto_camera"); }
  static DeviceType built_in_dual_camera() { return DeviceType("built_in_dual_camera"); }
  static DeviceType built_in_dual_wide_camera() { return DeviceType("built_in_dual_wide_camera"); }
  static DeviceType built_in_ultra_wide_camera() { return DeviceType("built_in_ultra_wide_camera"); }
  static DeviceType built_in_triple_camera() { return DeviceType("built_in_triple_camera"); }
  static DeviceType built_in_true_depth_camera() { return DeviceType("built_in_true_depth_camera"); }

  const std::string& name() const { return name_; }
  bool operator==(const DeviceType&) const = default;

 private:
  std::string name_;
};

}  // namespace plat::capture
