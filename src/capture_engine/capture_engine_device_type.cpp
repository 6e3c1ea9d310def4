/*
 * Converts CaptureEngineDeviceType to and from its int value, gives each type a display name, and
 * maps it to a platform capture device type. The dual wide, ultra wide and triple cameras map to
 * their platform types only on OS 13 or later. Before that they map to a device type named
 * "Unavailable".
 */
#include <molk_zuzo/capture_engine/capture_engine_device_type.h>

#include <plat/base/os_version.h>

namespace molk_zuzo {

std::optional<CaptureEngineDeviceType> capture_engine_device_type_from_raw(int raw) {
  // Accepts 0 up to the raw value of triple_camera and maps each number in that range directly to
  // a type.
  if (raw < 0 || raw > raw_value(CaptureEngineDeviceType::triple_camera)) return std::nullopt;
  return static_cast<CaptureEngineDeviceType>(raw);
}

int raw_value(CaptureEngineDeviceType type) { return static_cast<int>(type); }

std::string_view description(CaptureEngineDeviceType type) {
  switch (type) {
    case CaptureEngineDeviceType::microphone: return "Microphone";
    case CaptureEngineDeviceType::wide_angle_camera: return "Wide Angle Camera";
    case CaptureEngineDeviceType::telephoto_camera: return "Telephoto Camera";
    case CaptureEngineDeviceType::duo_camera: return "Duo Camera";
    case CaptureEngineDeviceType::dual_wide_camera: return "Dual Wide Camera";
    case CaptureEngineDeviceType::ultra_wide_angle_camera: return "Ultra Wide Angle Camera";
    case CaptureEngineDeviceType::triple_camera: return "Triple Camera";
  }
  return {};
}

plat::capture::DeviceType avfoundation_type(CaptureEngineDeviceType type) {
  using plat::capture::DeviceType;
  // Checked on every call, even for types that do not depend on it.
  const bool has_newer_kinds = plat::base::os_at_least({13, 0, 0});
  switch (type) {
    case CaptureEngineDeviceType::microphone: return DeviceType::built_in_microphone();
    case CaptureEngineDeviceType::wide_angle_camera: return DeviceType::built_in_wide_angle_camera();
    case CaptureEngineDeviceType::telephoto_camera: return DeviceType::built_in_telephoto_camera();
    case CaptureEngineDeviceType::duo_camera: return DeviceType::built_in_dual_camera();
    case CaptureEngineDeviceType::dual_wide_camera:
      // Older systems get a device type named "Unavailable" in place of the camera type.
      return has_newer_kinds ? DeviceType::built_in_dual_wide_camera() : DeviceType("Unavailable");
    case CaptureEngineDeviceType::ultra_wide_angle_camera:
      return has_newer_kinds ? DeviceType::built_in_ultra_wide_camera() : DeviceType("Unavailable");
    case CaptureEngineDeviceType::triple_camera:
      return has_newer_kinds ? DeviceType::built_in_triple_camera() : DeviceType("Unavailable");
  }
  // Reached only for a value outside the named types.
  return DeviceType("Unavailable");
}

}  // namespace molk_zuzo
