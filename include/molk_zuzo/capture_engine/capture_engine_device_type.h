#pragma once
// The engine's camera and microphone kinds. A plain value; safe to use from any thread.
// Raw values equal the case positions.

#include <optional>
#include <string_view>

#include <plat/capture/device_type.h>

namespace molk_zuzo {

enum class CaptureEngineDeviceType : int {
  microphone = 0,
  wide_angle_camera = 1,
  telephoto_camera = 2,
  duo_camera = 3,
  dual_wide_camera = 4,
  ultra_wide_angle_camera = 5,
  triple_camera = 6,
};

// None outside 0…6.
std::optional<CaptureEngineDeviceType> capture_engine_device_type_from_raw(int raw);
int raw_value(CaptureEngineDeviceType type);
std::string_view description(CaptureEngineDeviceType type);

// The platform's device kind. Dual wide, ultra wide and triple cameras exist from OS 13.0 on;
// before that they give the kind "Unavailable", which matches no device.
plat::capture::DeviceType avfoundation_type(CaptureEngineDeviceType type);

}  // namespace molk_zuzo
