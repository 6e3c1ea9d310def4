/*
 * Tests discovery over a simulated registry. discover filters the installed devices by a list of
 * types, a media type and a position, and returns them in registration order, not in the order of
 * the type list. default_device and is_camera_available read the same registry. Each install
 * replaces whatever was installed before, which the empty case in the second test relies on.
 */
#include <plat/capture/discovery.h>

#include <gtest/gtest.h>

#include <plat/capture/sim.h>

namespace plat::capture {
namespace {

using media::MediaType;

// Builds a camera with the synthetic video source and the given device type.
DeviceSpec camera(std::string id, Position position, DeviceType type) {
  return DeviceSpec::camera(std::move(id), position, synthetic_camera(), std::move(type));
}

// Reduces devices to their unique IDs so results compare directly with the expected lists.
std::vector<std::string> ids(const std::vector<DevicePtr>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) out.push_back(d->unique_id());
  return out;
}

TEST(Discovery, FindsDevicesByTypeMediaAndSideInRegistrationOrder) {
  sim::Registry::install({
      camera("wide", Position::back, DeviceType::built_in_wide_angle_camera()),
      camera("dual", Position::back, DeviceType::built_in_dual_camera()),
      camera("selfie", Position::front, DeviceType::built_in_wide_angle_camera()),
      DeviceSpec::microphone("mic", synthetic_microphone()),
  });
  // Dual is listed before wide, yet the results come back as "wide", "dual", the order in which
  // they were registered.
  const std::vector<DeviceType> wide_and_dual{DeviceType::built_in_dual_camera(),
                                              DeviceType::built_in_wide_angle_camera()};
  const struct {
    std::vector<DeviceType> types;
    MediaType media;
    Position position;
    std::vector<std::string> found;
  } cases[] = {
      {wide_and_dual, MediaType::video, Position::back, {"wide", "dual"}},
      {wide_and_dual, MediaType::video, Position::unspecified, {"wide", "dual", "selfie"}},
      {{DeviceType::built_in_wide_angle_camera()}, MediaType::video, Position::front, {"selfie"}},
      {{DeviceType::built_in_telephoto_camera()}, MediaType::video, Position::back, {}},
      {{DeviceType("Unavailable")}, MediaType::video, Position::unspecified, {}},
      {{DeviceType::built_in_microphone()}, MediaType::audio, Position::unspecified, {"mic"}},
      {{DeviceType::built_in_microphone()}, MediaType::video, Position::unspecified, {}},
  };
  // Position::unspecified matches both sides. An unregistered type finds nothing. The microphone
  // type with video media also finds nothing, because the media type must match as well.
  for (const auto& c : cases)
    EXPECT_EQ(ids(discover(c.types, c.media, c.position)), c.found) << c.types.front().name();
  // The default video device is "wide", the first camera registered; the default audio device is
  // the microphone.
  EXPECT_EQ(default_device(MediaType::video)->unique_id(), "wide");
  EXPECT_EQ(default_device(MediaType::audio)->unique_id(), "mic");
}

TEST(Discovery, CameraAvailabilityBySide) {
  const struct {
    std::vector<DeviceSpec> devices;
    bool back;
    bool front;
  } cases[] = {
      {{}, false, false},
      {{camera("b", Position::back, DeviceType::built_in_wide_angle_camera())}, true, false},
      {{camera("f", Position::front, DeviceType::built_in_wide_angle_camera())}, false, true},
      {{DeviceSpec::microphone("mic", synthetic_microphone())}, false, false},
  };
  for (const auto& c : cases) {
    sim::Registry::install(c.devices);
    EXPECT_EQ(is_camera_available(Position::back), c.back);
    EXPECT_EQ(is_camera_available(Position::front), c.front);
    // A default video device exists only when some camera is registered; a microphone alone gives
    // none.
    EXPECT_EQ(default_device(MediaType::video) != nullptr, c.back || c.front);
  }
}

}  // namespace
}  // namespace plat::capture
