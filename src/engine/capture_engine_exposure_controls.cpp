// Device controls: exposure mode, exposure point, custom exposure and target bias.

#include <algorithm>
#include <cmath>

#include <molk_zuzo/engine/capture_engine.h>

#include "engine/clamp_to_limits.h"
#include "engine/device_lock.h"

namespace molk_zuzo {

using plat::capture::ExposureMode;
using plat::capture::WhiteBalanceMode;

namespace {

// Custom exposure times are written in nanoseconds.
constexpr int32_t kExposureTimescale = 1'000'000'000;

}  // namespace

// This is false with no current device, so callers can check it before asking for locked exposure.
bool CaptureEngine::is_exposure_lock_supported() const {
  const auto device = current_device();
  return device && device->supports_exposure_mode(ExposureMode::locked);
}

// This is false when no device is current.
bool CaptureEngine::is_adjusting_exposure() const {
  const auto device = current_device();
  return device && device->adjusting_exposure.get();
}

ExposureMode CaptureEngine::exposure_mode() const {
  const auto device = current_device();
  // With no device this reports locked, which is the same value a locked device reports.
  return device ? device->exposure_mode() : ExposureMode::locked;
}

// Returns without locking when there is no device, the mode is already set, or the mode is
// unsupported. Otherwise it changes exposure and the matching white balance inside a single
// configuration lock. White balance stays as it is when the device cannot take the suggested mode.
void CaptureEngine::set_exposure_mode(ExposureMode mode) {
  const auto device = current_device();
  if (!device || device->exposure_mode() == mode || !device->supports_exposure_mode(mode)) return;
  change_device_locked(*device, "exposureMode", [&] {
    device->set_exposure_mode(mode);
    const WhiteBalanceMode white_balance = white_balance_mode_best_for_exposure_mode(mode);
    if (device->supports_white_balance_mode(white_balance))
      device->set_white_balance_mode(white_balance);
  });
}

// Locked exposure suggests locked white balance, unless the device lacks it or the flash mode is
// on or automatic. Auto exposure prefers one-shot auto white balance. Continuous, custom and the
// no-device case all fall back to continuous auto white balance.
WhiteBalanceMode CaptureEngine::white_balance_mode_best_for_exposure_mode(
    ExposureMode exposure_mode) const {
  const auto device = current_device();
  if (!device) return WhiteBalanceMode::continuous_auto_white_balance;
  switch (exposure_mode) {
    case ExposureMode::locked: {
      if (!device->supports_white_balance_mode(WhiteBalanceMode::locked))
        return WhiteBalanceMode::continuous_auto_white_balance;
      const auto flash = photo_configuration()->flash_mode();
      const bool flash_may_fire =
          flash == plat::capture::FlashMode::on || flash == plat::capture::FlashMode::automatic;
      return flash_may_fire ? WhiteBalanceMode::continuous_auto_white_balance
                            : WhiteBalanceMode::locked;
    }
    case ExposureMode::auto_expose:
      return device->supports_white_balance_mode(WhiteBalanceMode::auto_white_balance)
                 ? WhiteBalanceMode::auto_white_balance
                 : WhiteBalanceMode::continuous_auto_white_balance;
    case ExposureMode::continuous_auto_exposure:
    case ExposureMode::custom:
      break;
  }
  return WhiteBalanceMode::continuous_auto_white_balance;
}

void CaptureEngine::expose_at_adjusted_point_of_interest(plat::geo::Point adjusted_point) {
  const auto device = current_device();
  // Taps are ignored while the device is still adjusting exposure.
  if (!device || device->adjusting_exposure.get()) return;
  change_device_locked(*device, "exposeAtAdjustedPointOfInterest", [&] {
    // The support checks run inside the lock, so an unsupported device is locked and unlocked with
    // no change.
    if (!device->supports_exposure_point() ||
        !device->supports_exposure_mode(ExposureMode::continuous_auto_exposure))
      return;
    // The mode is read before the point is set and written back afterwards, so the point is
    // applied without changing the exposure mode.
    const ExposureMode mode = device->exposure_mode();
    device->set_exposure_point(adjusted_point);
    device->set_exposure_mode(mode);
  });
}

// Maps a slider value `duration` in 0..1 to seconds through a power curve between a lower bound
// and the format's maximum. For example, with a format range of 0.001–0.5 s, a limit of 0.01,
// duration 0.5 and power 2: lower is 0.01, p^2 is 0.25, and seconds = 0.49 × 0.25 + 0.01 = 0.1325.
void CaptureEngine::expose_with_duration(double duration, double duration_power,
                                         double min_duration_range_limit) {
  if (!std::isfinite(duration) || !std::isfinite(duration_power) ||
      !std::isfinite(min_duration_range_limit))
    return;
  const auto device = current_device();
  if (!device || device->adjusting_exposure.get()) return;
  const auto format = device->active_format();
  if (!format) return;
  const double minimum = format->min_exposure_duration.seconds();
  const double maximum = format->max_exposure_duration.seconds();
  // The lower bound never drops below the format minimum, even when the limit does.
  const double lower = std::max(minimum, min_duration_range_limit);
  // Out-of-range slider values are pinned, so 1.7 acts as 1 and -0.2 acts as 0.
  const double p = std::clamp(duration, 0.0, 1.0);
  const double seconds = (maximum - lower) * std::pow(p, duration_power) + lower;
  // A power of 0 or less at p = 0 gives no duration at all.
  if (!std::isfinite(seconds)) return;
  // A limit above the format's maximum would ask for a duration the device cannot take.
  const double in_range = clamp_to_limits(seconds, minimum, maximum);
  change_device_locked(*device, "setExposureModeCustom", [&] {
    // Only the duration is given, and it is written in nanoseconds, so 0.1325 s becomes
    // 132,500,000 over 1,000,000,000.
    device->set_custom_exposure(plat::media::Time::from_seconds(in_range, kExposureTimescale),
                                std::nullopt);
  });
}

// The ISO is clamped to the active format's ISO range and given without a duration.
void CaptureEngine::expose_with_iso(float iso) {
  if (!std::isfinite(iso)) return;
  const auto device = current_device();
  if (!device || device->adjusting_exposure.get()) return;
  const auto format = device->active_format();
  if (!format) return;
  change_device_locked(*device, "setExposureModeCustom", [&] {
    device->set_custom_exposure(std::nullopt, clamp_to_limits(iso, format->min_iso, format->max_iso));
  });
}

void CaptureEngine::expose_with_target_bias(float target_bias) {
  if (!std::isfinite(target_bias)) return;
  const auto device = current_device();
  if (!device || device->adjusting_exposure.get()) return;
  // The bias limits are read before the lock, and the requested bias is clamped to them inside it.
  const float minimum = device->min_target_bias();
  const float maximum = device->max_target_bias();
  change_device_locked(*device, "setExposureTargetBias",
                       [&] { device->set_target_bias(clamp_to_limits(target_bias, minimum, maximum)); });
}

}  // namespace molk_zuzo
