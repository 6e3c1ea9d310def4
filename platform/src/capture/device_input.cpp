#include <plat/capture/device_input.h>

#include <plat/capture/sim.h>

namespace plat::capture {

std::shared_ptr<const media::FormatDescription> InputPort::format_description() const {
  std::lock_guard lock(mutex_);
  return format_;
}

void InputPort::set_format_description(std::shared_ptr<const media::FormatDescription> format) {
  std::lock_guard lock(mutex_);
  format_ = std::move(format);
}

std::shared_ptr<DeviceInput> DeviceInput::make(DevicePtr device) {
  if (!device || sim::input_creation_fails(*device)) return nullptr;
  if (const auto& factory = device->spec().video_source)
    if (!factory()->probe()) return nullptr;
  return std::make_shared<DeviceInput>(std::move(device));
}

DeviceInput::DeviceInput(DevicePtr device)
    : device_(std::move(device)),
      ports_{std::make_shared<InputPort>(device_->spec().media)} {}

}  // namespace plat::capture
