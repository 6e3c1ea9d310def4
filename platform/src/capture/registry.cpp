/*
 * Holds the process-wide list of simulated devices and answers discovery queries from it.
 * install() replaces the whole list and remove_all() empties it. Every query first takes a copy of
 * the list under the mutex and then filters it without holding the lock. Results come back in
 * install order.
 */
#include <algorithm>
#include <mutex>

#include <plat/capture/discovery.h>
#include <plat/capture/sim.h>

namespace plat::capture {

namespace {

struct RegistryState {
  std::mutex mutex;
  std::vector<DevicePtr> devices;
};

RegistryState& registry() {
  // Heap-allocated and never deleted, so the state stays usable while other statics are being
  // destroyed at exit.
  static RegistryState& r = *new RegistryState;
  return r;
}

}  // namespace

void sim::Registry::install(const std::vector<DeviceSpec>& specs) {
  // Devices are built before the lock is taken, and the new list replaces the old one rather than
  // adding to it.
  std::vector<DevicePtr> devices;
  for (const auto& spec : specs) devices.push_back(Device::make(spec));
  std::lock_guard lock(registry().mutex);
  registry().devices = std::move(devices);
}

void sim::Registry::remove_all() {
  std::lock_guard lock(registry().mutex);
  registry().devices.clear();
}

std::vector<DevicePtr> sim::Registry::devices() {
  std::lock_guard lock(registry().mutex);
  return registry().devices;
}

// Returns the first device in install order with that id, or null when none matches.
DevicePtr sim::Registry::device(const std::string& unique_id) {
  for (auto& device : devices())
    if (device->unique_id() == unique_id) return device;
  return nullptr;
}

std::vector<DeviceSpec> sim::standard_devices(Emission emission) {
  std::vector<DeviceSpec> specs{
      DeviceSpec::camera("back-camera", Position::back, synthetic_camera()),
      DeviceSpec::camera("front-camera", Position::front, synthetic_camera()),
      DeviceSpec::microphone("microphone", synthetic_microphone()),
  };
  // Every spec gets the same emission setting.
  for (auto& spec : specs) spec.emission = emission;
  return specs;
}

std::vector<DevicePtr> discover(const std::vector<DeviceType>& types, media::MediaType media,
                                Position position) {
  std::vector<DevicePtr> found;
  for (auto& device : sim::Registry::devices()) {
    const bool type_listed = std::find(types.begin(), types.end(), device->type()) != types.end();
    // An unspecified position matches devices at any position.
    const bool at_position = position == Position::unspecified || device->position() == position;
    if (type_listed && device->has_media_type(media) && at_position) found.push_back(device);
  }
  return found;
}

// Returns the first installed device that offers the media type, or null when none does.
DevicePtr default_device(media::MediaType media) {
  for (auto& device : sim::Registry::devices())
    if (device->has_media_type(media)) return device;
  return nullptr;
}

bool is_camera_available(Position position) {
  for (auto& device : sim::Registry::devices()) {
    if (!device->has_media_type(media::MediaType::video)) continue;
    const bool front = device->position() == Position::front;
    // Asking for front matches only front cameras. Any other position, unspecified included,
    // matches every video device that is not at the front.
    if (front == (position == Position::front)) return true;
  }
  return false;
}

}  // namespace plat::capture
