#pragma once
// A device input of a capture session: one device and its port. The port's format description
// exists once the session has run with the device (a camera's active format, a microphone's PCM
// format). Thread-safe; held by `std::shared_ptr`.

#include <memory>
#include <mutex>
#include <vector>

#include <plat/base/error.h>
#include <plat/capture/device.h>
#include <plat/media/format_description.h>

namespace plat::capture {

class InputPort {
 public:
  explicit InputPort(media::MediaType media) : media_(media) {}
  media::MediaType media_type() const { return media_; }
  std::shared_ptr<const media::FormatDescription> format_description() const;
  void set_format_description(std::shared_ptr<const media::FormatDescription> format);

 private:
  const media::MediaType media_;
  mutable std::mutex mutex_;
  std::shared_ptr<const media::FormatDescription> format_;
};

class DeviceInput {
 public:
  // An error, with the source's reason, when the device cannot be opened as an input: a camera
  // whose source fails its probe (a missing node, a node that is no camera, a file or device
  // that gives no pictures), or `sim::fail_input_creation`.
  static base::Result<std::shared_ptr<DeviceInput>> make(DevicePtr device);
  explicit DeviceInput(DevicePtr device);

  const DevicePtr& device() const { return device_; }
  // One port, of the device's media.
  const std::vector<std::shared_ptr<InputPort>>& ports() const { return ports_; }

 private:
  const DevicePtr device_;
  const std::vector<std::shared_ptr<InputPort>> ports_;
};

}  // namespace plat::capture
