/*
 * Makes device inputs only after checks that can refuse them, and keeps each input port's format
 * description under a mutex.
 */
#include <plat/capture/device_input.h>

#include <plat/capture/sim.h>

#include "capture/source_errors.h"

namespace plat::capture {

std::shared_ptr<const media::FormatDescription> InputPort::format_description() const {
  std::lock_guard lock(mutex_);
  return format_;
}

void InputPort::set_format_description(std::shared_ptr<const media::FormatDescription> format) {
  std::lock_guard lock(mutex_);
  format_ = std::move(format);
}

base::Result<std::shared_ptr<DeviceInput>> DeviceInput::make(DevicePtr device) {
  // A null device, a sim-forced failure and a failing probe of the spec's video source each give
  // an error instead of an input. The probe's own error is passed through unchanged.
  if (!device) return detail::source_error(ErrorCode::source_unavailable, "no device");
  if (sim::input_creation_fails(*device))
    return detail::source_error(ErrorCode::source_unavailable,
                                device->name() + ": input creation failed");
  if (const auto& factory = device->spec().video_source)
    if (const auto probed = factory()->probe(); !probed) return probed.error();
  return std::make_shared<DeviceInput>(std::move(device));
}

DeviceInput::DeviceInput(DevicePtr device)
    : device_(std::move(device)),
      ports_{std::make_shared<InputPort>(device_->spec().media)} {}

}  // namespace plat::capture
