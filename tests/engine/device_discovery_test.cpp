/*
 * Tests the engine's device lookup functions and a few value conversions against simulated device
 * registries. Each registry case installs a list of camera specs and checks, by unique id, which
 * device each lookup returns. Further tests cover finding session inputs and connections by media
 * type, camera-side and orientation mappings, gain clamping, and the focal length and principal
 * point of a format.
 */
#include <gtest/gtest.h>

#include <plat/capture/sim.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/engine/capture_device_queries.h>
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {
namespace {

using plat::capture::DeviceSpec;
using plat::capture::DeviceType;
using plat::capture::Position;

// Builds a synthetic camera spec, wide angle unless another type is given.
DeviceSpec camera(std::string id, Position position,
                  DeviceType type = DeviceType::built_in_wide_angle_camera()) {
  return DeviceSpec::camera(std::move(id), position, plat::capture::synthetic_camera(),
                            std::move(type));
}

// Turns a null result into "none" so the table can hold plain strings.
std::string id_of(const plat::capture::DevicePtr& device) {
  return device ? device->unique_id() : "none";
}

using DeviceDiscovery = plat::testing::CaptureTest;

// In the dual case the primary back camera is the dual one although the wide one is listed first,
// while the default camera is the wide one. A device of a type no search asks for is missed by
// every position search and leaves video capture unsupported, yet it is still the default camera
// and makes the back position count as available.
TEST_F(DeviceDiscovery, WhichCameraAtWhichSide) {
  const struct {
    const char* registry;
    std::vector<DeviceSpec> devices;
    std::string primary_back, primary_front, wide_back, telephoto_back, default_camera;
    bool supported, back_available, front_available;
  } cases[] = {
      {"no camera", {}, "none", "none", "none", "none", "none", false, false, false},
      {"back only", {camera("back", Position::back)}, "back", "none", "back", "none", "back", true,
       true, false},
      {"front only", {camera("front", Position::front)}, "none", "front", "none", "none", "front",
       true, false, true},
      {"dual camera listed second",
       {camera("wide", Position::back), camera("dual", Position::back, DeviceType::built_in_dual_camera()),
        camera("tele", Position::back, DeviceType::built_in_telephoto_camera())},
       "dual", "none", "wide", "tele", "wide", true, true, false},
      {"a kind no search asks for",
       {camera("odd", Position::back, DeviceType("Unavailable"))}, "none", "none", "none", "none",
       "odd", false, true, false},
  };
  // One engine serves every case; its answer is expected to follow whichever registry is installed
  // at the call.
  const auto engine = CaptureEngine::make();
  for (const auto& c : cases) {
    plat::capture::sim::Registry::install(c.devices);
    EXPECT_EQ(id_of(primary_video_device(Position::back)), c.primary_back) << c.registry;
    EXPECT_EQ(id_of(primary_video_device(Position::front)), c.primary_front) << c.registry;
    EXPECT_EQ(id_of(wide_angle_video_device(Position::back)), c.wide_back) << c.registry;
    EXPECT_EQ(id_of(telephoto_video_device(Position::back)), c.telephoto_back) << c.registry;
    EXPECT_EQ(id_of(video_device()), c.default_camera) << c.registry;
    EXPECT_EQ(engine->is_video_capture_supported(), c.supported) << c.registry;
    EXPECT_EQ(is_camera_device_position_available(Position::back), c.back_available) << c.registry;
    EXPECT_EQ(is_camera_device_position_available(Position::front), c.front_available) << c.registry;
  }
  // The registry still holds the last case's single device, so a search by its exact type with no
  // position finds it, and there is no microphone.
  EXPECT_EQ(id_of(capture_device_with_type(DeviceType("Unavailable"), Position::unspecified)), "odd");
  EXPECT_EQ(id_of(audio_device()), "none");
}

// With no inputs the video lookup yields nullptr; once a microphone and a camera are added, each
// media type finds its own input, and the audio data output's first connection answers only for
// audio.
TEST_F(DeviceDiscovery, InputsAndConnectionsByMediaType) {
  const auto session = plat::capture::Session::make();
  const auto output = plat::capture::AudioDataOutput::make();
  session->add_output(output);
  EXPECT_EQ(device_input_with_media_type(plat::media::MediaType::video, *session), nullptr);
  const auto mic = *plat::capture::DeviceInput::make(microphone());
  const auto cam = *plat::capture::DeviceInput::make(back_camera());
  session->add_input(mic);
  session->add_input(cam);
  EXPECT_EQ(device_input_with_media_type(plat::media::MediaType::video, *session), cam);
  EXPECT_EQ(device_input_with_media_type(plat::media::MediaType::audio, *session), mic);
  EXPECT_EQ(connection_with_media_type(plat::media::MediaType::audio, output->connections()),
            output->connections().front());
  EXPECT_EQ(connection_with_media_type(plat::media::MediaType::video, output->connections()), nullptr);
}

TEST(CaptureValues, ImagePickerAndDeviceOrientationForms) {
  using plat::capture::VideoOrientation;
  using plat::ui::DeviceOrientation;
  // An unspecified side maps to rear, like back.
  EXPECT_EQ(uikit_type(Position::front), ImagePickerCameraDevice::front);
  EXPECT_EQ(uikit_type(Position::back), ImagePickerCameraDevice::rear);
  EXPECT_EQ(uikit_type(Position::unspecified), ImagePickerCameraDevice::rear);
  // The landscape sides swap between video and device orientation; 9 cast to the enum is expected
  // to map to unknown.
  const std::pair<VideoOrientation, DeviceOrientation> orientations[] = {
      {VideoOrientation::portrait, DeviceOrientation::portrait},
      {VideoOrientation::portrait_upside_down, DeviceOrientation::portrait_upside_down},
      {VideoOrientation::landscape_right, DeviceOrientation::landscape_left},
      {VideoOrientation::landscape_left, DeviceOrientation::landscape_right},
      {static_cast<VideoOrientation>(9), DeviceOrientation::unknown},
  };
  for (const auto& [video, device] : orientations) EXPECT_EQ(uikit_type(video), device);
}

TEST(CaptureValues, GainsAreKeptWithinTheDevicesRange) {
  const auto device = plat::capture::Device::make(camera("c", Position::back));
  // Each gain is clamped on its own to this camera's range, 1 to 4 here: 0.5 rises to 1, 9 falls
  // to 4 and 2.5 is kept.
  const auto gains = normalize({0.5f, 2.5f, 9.0f}, *device);
  EXPECT_EQ(gains, (plat::capture::WhiteBalanceGains{1.0f, 2.5f, 4.0f}));
  EXPECT_EQ(clamped(5, 1, 3), 3);
  EXPECT_EQ(clamped(-1.5, 0.0, 1.0), 0.0);
}

TEST(CaptureValues, FocalLengthOfTheActiveFormat) {
  auto spec = camera("c", Position::back);
  spec.formats = {plat::capture::Format::sized(1280, 720)};
  const auto device = plat::capture::Device::make(spec);
  // The principal point is the centre of the 1280 by 720 format. The expected focal lengths assume
  // a 60 degree horizontal field of view: fx = 1280 / (2 tan 30°); the vertical angle is 60 / 640
  // * 360 = 33.75 degrees, so fy = 720 / (2 tan 16.875°).
  const auto f = focal_length_and_principle_point(*device);
  constexpr float pi = 3.1415925f;
  EXPECT_EQ(f.principle_point_x, 640.0f);
  EXPECT_EQ(f.principle_point_y, 360.0f);
  EXPECT_FLOAT_EQ(f.focal_length_x, 1280.0f / (2.0f * std::tan(60.0f / 180.0f * pi * 0.5f)));
  EXPECT_FLOAT_EQ(f.focal_length_y,
            720.0f / (2.0f * std::tan((60.0f / 640.0f * 360.0f) / 180.0f * pi * 0.5f)));
}

}  // namespace
}  // namespace molk_zuzo
