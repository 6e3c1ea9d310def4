// Device controls: flash, torch, focus, lens position, zoom and the point operations.

#include <algorithm>
#include <cmath>

#include <molk_zuzo/engine/capture_engine.h>

#include "engine/clamp_to_limits.h"
#include "engine/device_lock.h"

namespace molk_zuzo {

using plat::capture::FocusMode;
using plat::capture::TorchMode;

// Needs a current device, flash hardware, and the device's live flash_available flag to be true.
bool CaptureEngine::is_flash_available() const {
  const auto device = current_device();
  return device && device->has_flash() && device->flash_available.get();
}

plat::capture::FlashMode CaptureEngine::flash_mode() const {
  return photo_configuration()->flash_mode();
}

// Silently ignored when there is no device, no flash, no photo output, the mode is unchanged, or
// the output does not list the mode. It only stores the mode in the photo configuration; the
// device itself is not changed here.
void CaptureEngine::set_flash_mode(plat::capture::FlashMode mode) {
  const auto device = current_device();
  const auto output = photo_output();
  if (!device || !device->has_flash() || !output) return;
  const auto configuration = photo_configuration();
  if (configuration->flash_mode() == mode) return;
  const auto supported = output->supported_flash_modes();
  if (std::find(supported.begin(), supported.end(), mode) == supported.end()) return;
  configuration->set_flash_mode(mode);
}

bool CaptureEngine::is_torch_available() const {
  const auto device = current_device();
  return device && device->has_torch();
}

// Defaults when there is no current device: off here, locked for focus mode, 1.0 for lens position
// and zoom.
TorchMode CaptureEngine::torch_mode() const {
  const auto device = current_device();
  return device ? device->torch_mode() : TorchMode::off;
}

// Runs through the session-queue helper, holding the engine alive until the block runs. The device
// is read at run time, so a camera switched in meanwhile is the one changed. A mode the device
// does not support takes the lock but sets nothing.
void CaptureEngine::set_torch_mode(TorchMode mode) {
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), mode] {
    const auto device = self->current_device();
    if (!device || !device->has_torch() || device->torch_mode() == mode) return;
    change_device_locked(*device, "torchMode", [&] {
      if (device->supports_torch_mode(mode)) device->set_torch_mode(mode);
    });
  });
}

bool CaptureEngine::is_focus_point_of_interest_supported() const {
  const auto device = current_device();
  return device && device->supports_focus_point();
}

bool CaptureEngine::is_focus_lock_supported() const {
  const auto device = current_device();
  return device && device->supports_focus_mode(FocusMode::locked);
}

bool CaptureEngine::is_adjusting_focus() const {
  const auto device = current_device();
  return device && device->adjusting_focus.get();
}

FocusMode CaptureEngine::focus_mode() const {
  const auto device = current_device();
  return device ? device->focus_mode() : FocusMode::locked;
}

// Unsupported or unchanged modes return before any device lock is taken.
void CaptureEngine::set_focus_mode(FocusMode mode) {
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), mode] {
    const auto device = self->current_device();
    if (!device || !device->supports_focus_mode(mode) || device->focus_mode() == mode) return;
    change_device_locked(*device, "focusMode", [&] { device->set_focus_mode(mode); });
  });
}

float CaptureEngine::lens_position() const {
  const auto device = current_device();
  return device ? device->lens_position.get() : 1.0f;
}

// Acts on the calling thread, not the session queue, and only while focus is already locked.
// Non-finite values are dropped before std::clamp; a finite value is held to 0...1, so 1.4 becomes
// 1.0.
void CaptureEngine::set_lens_position(float position) {
  const auto device = current_device();
  if (!std::isfinite(position) || !device) return;
  if (device->focus_mode() != FocusMode::locked || !device->supports_focus_mode(FocusMode::locked))
    return;
  change_device_locked(*device, "lens position",
                       [&] { device->lock_focus_at(std::clamp(position, 0.0f, 1.0f)); });
}

float CaptureEngine::video_zoom_factor() const {
  const auto device = current_device();
  return device ? static_cast<float>(device->zoom_factor.get()) : 1.0f;
}

// Non-finite factors are dropped before anything is queued. The upper limit is the active format's
// maximum zoom, or 1.0 when there is no active format, and the lower limit is 1.0.
void CaptureEngine::set_video_zoom_factor(float factor) {
  if (!std::isfinite(factor)) return;
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), factor] {
    const auto device = self->current_device();
    if (!device) return;
    change_device_locked(*device, "zoomFactor", [&] {
      const auto format = device->active_format();
      const double maximum = format ? format->max_zoom_factor : 1.0;
      device->set_zoom_factor(clamp_to_limits(static_cast<double>(factor), 1.0, maximum));
    });
  });
}

// Skipped while focus or exposure is still adjusting. The support check runs inside the locked
// change, so an unsupported device is locked and unlocked with no effect. The current focus mode
// is set again after the point, leaving the mode as it was.
void CaptureEngine::focus_at_adjusted_point_of_interest(plat::geo::Point adjusted_point) {
  const auto device = current_device();
  if (!device || device->adjusting_focus.get() || device->adjusting_exposure.get()) return;
  change_device_locked(*device, "focusAtAdjustedPointOfInterest", [&] {
    if (!device->supports_focus_point() || !device->supports_focus_mode(FocusMode::auto_focus))
      return;
    const FocusMode mode = device->focus_mode();
    device->set_focus_point(adjusted_point);
    device->set_focus_mode(mode);
  });
}

// Each of focus, exposure and white balance is applied only where the device supports it.
// Subject-area monitoring is switched off here; focus_ended and exposure_ended switch it back on
// once adjusting settles in the auto modes.
void CaptureEngine::focus_expose_and_adjust_white_balance(plat::geo::Point adjusted_point) {
  using plat::capture::ExposureMode;
  using plat::capture::WhiteBalanceMode;
  const auto device = current_device();
  if (!device || device->adjusting_focus.get() || device->adjusting_exposure.get()) return;
  change_device_locked(*device, "focusExposeAndAdjustWhiteBalance", [&] {
    if (device->supports_focus_point() && device->supports_focus_mode(FocusMode::auto_focus)) {
      device->set_focus_point(adjusted_point);
      device->set_focus_mode(FocusMode::auto_focus);
    }
    if (device->supports_exposure_point() &&
        device->supports_exposure_mode(ExposureMode::continuous_auto_exposure)) {
      device->set_exposure_point(adjusted_point);
      device->set_exposure_mode(ExposureMode::continuous_auto_exposure);
    }
    if (device->supports_white_balance_mode(WhiteBalanceMode::continuous_auto_white_balance))
      device->set_white_balance_mode(WhiteBalanceMode::continuous_auto_white_balance);
    device->set_subject_area_monitoring(false);
  });
}

}  // namespace molk_zuzo
