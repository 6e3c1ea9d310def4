#pragma once
// Finding capture devices in the device registry (sim.h), in registration order. Thread-safe.

#include <vector>

#include <plat/capture/device.h>

namespace plat::capture {

// Devices of one of `types`, carrying `media`, at `position` (unspecified: any side).
std::vector<DevicePtr> discover(const std::vector<DeviceType>& types, media::MediaType media,
                                Position position);
// The first registered device of that media, or none.
DevicePtr default_device(media::MediaType media);
// A camera at that side is registered (back stands for every side but the front).
bool is_camera_available(Position position);

}  // namespace plat::capture
