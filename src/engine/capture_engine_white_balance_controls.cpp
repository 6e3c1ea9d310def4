// Device controls: white balance mode, temperature, tint and gains.

#include <algorithm>
#include <cmath>

#include <molk_zuzo/engine/capture_engine.h>

#include "engine/clamp_to_limits.h"
#include "engine/device_lock.h"

namespace molk_zuzo {

using plat::capture::Device;
using plat::capture::TemperatureTint;
using plat::capture::WhiteBalanceGains;
using plat::capture::WhiteBalanceMode;

namespace {

// The temperature and tint setters clamp their requests to these ranges, and the two maxima
// together are the white point reported when there is no device.
constexpr float kMinTemperature = 3000;
constexpr float kMaxTemperature = 8000;
constexpr float kMinTint = -150;
constexpr float kMaxTint = 150;

// The white point without a device.
constexpr TemperatureTint kNoDeviceWhitePoint{kMaxTemperature, kMaxTint};

// Locks the white balance with `gains`, each kept within 1 and the device's maximum.
// REQUIRES: the device's configuration lock.
void lock_white_balance_within_limits(Device& device, WhiteBalanceGains gains) {
  // Each gain is raised to 1 or lowered to the device maximum; with a maximum of 4, gains of 0.5,
  // 2 and 9 become 1, 2 and 4, and a maximum below 1 yields 1.
  const float maximum = device.max_white_balance_gain();
  device.lock_white_balance(WhiteBalanceGains{clamp_to_limits(gains.red, 1.0f, maximum),
                                              clamp_to_limits(gains.green, 1.0f, maximum),
                                              clamp_to_limits(gains.blue, 1.0f, maximum)});
}

// The temperature and tint setters: only while the white balance is locked; the new value
// (clamped by `with_new_value`) goes with the device's current other value.
void change_white_point(const plat::capture::DevicePtr& device,
                        TemperatureTint (*with_new_value)(TemperatureTint current, float value),
                        float value) {
  // Without a device, or when the white balance is not locked, a temperature or tint request is
  // dropped without any message.
  if (!device || !device->supports_white_balance_mode(WhiteBalanceMode::locked) ||
      device->white_balance_mode() != WhiteBalanceMode::locked)
    return;
  // The current white point comes from the present gains, so a new temperature keeps the device's
  // current tint and a new tint keeps its temperature.
  const TemperatureTint current = device->temperature_and_tint(device->white_balance_gains.get());
  change_device_locked(*device, "deviceWhiteBalanceGains", [&] {
    // The device turns the new white point into gains, which are then clamped, so the point set
    // may differ from the request when a gain reaches a limit.
    lock_white_balance_within_limits(*device, device->gains_for(with_new_value(current, value)));
  });
}

TemperatureTint with_temperature(TemperatureTint current, float temperature) {
  // A request of 9500 becomes 8000 and the current tint is kept.
  return {std::clamp(temperature, kMinTemperature, kMaxTemperature), current.tint};
}

TemperatureTint with_tint(TemperatureTint current, float tint) {
  return {current.temperature, std::clamp(tint, kMinTint, kMaxTint)};
}

TemperatureTint white_point_of(const plat::capture::DevicePtr& device) {
  return device ? device->temperature_and_tint(device->white_balance_gains.get())
                : kNoDeviceWhitePoint;
}

}  // namespace

bool CaptureEngine::is_white_balance_lock_supported() const {
  const auto device = current_device();
  return device && device->supports_white_balance_mode(WhiteBalanceMode::locked);
}

bool CaptureEngine::is_adjusting_white_balance() const {
  const auto device = current_device();
  return device && device->adjusting_white_balance.get();
}

WhiteBalanceMode CaptureEngine::white_balance_mode() const {
  const auto device = current_device();
  // With no device the mode reads as locked.
  return device ? device->white_balance_mode() : WhiteBalanceMode::locked;
}

void CaptureEngine::set_white_balance_mode(WhiteBalanceMode mode) {
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), mode] {
    const auto device = self->current_device();
    // An unsupported mode, or the mode already in use, returns before the device is locked.
    if (!device || !device->supports_white_balance_mode(mode) ||
        device->white_balance_mode() == mode)
      return;
    change_device_locked(*device, "whiteBalanceMode",
                         [&] { device->set_white_balance_mode(mode); });
  });
}

float CaptureEngine::white_balance_temperature() const {
  return white_point_of(current_device()).temperature;
}

void CaptureEngine::set_white_balance_temperature(float temperature) {
  // NaN and infinities are dropped here; finite values are clamped later, on the session queue.
  if (!std::isfinite(temperature)) return;
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), temperature] {
    change_white_point(self->current_device(), with_temperature, temperature);
  });
}

float CaptureEngine::white_balance_tint() const { return white_point_of(current_device()).tint; }

void CaptureEngine::set_white_balance_tint(float tint) {
  if (!std::isfinite(tint)) return;
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), tint] {
    change_white_point(self->current_device(), with_tint, tint);
  });
}

// Runs on the caller's thread, not the session queue, and locks the white balance with the clamped
// gains whatever mode the device is in.
void CaptureEngine::adjust_white_balance_gains(WhiteBalanceGains gains) {
  if (!std::isfinite(gains.red) || !std::isfinite(gains.green) || !std::isfinite(gains.blue))
    return;
  const auto device = current_device();
  if (!device) return;
  change_device_locked(*device, "setWhiteBalanceModeLocked",
                       [&] { lock_white_balance_within_limits(*device, gains); });
}

}  // namespace molk_zuzo
