/*
 * Checks the device type enum: its raw positions 0 to 6, its descriptions, and the platform device
 * kind each case maps to. It also checks that the three newer camera kinds map to an "Unavailable"
 * kind on a simulated OS below major version 13.
 */
#include <molk_zuzo/capture_engine/capture_engine_device_type.h>

#include <gtest/gtest.h>

#include <string_view>

#include <plat/base/os_version.h>

namespace molk_zuzo {
namespace {

using Type = CaptureEngineDeviceType;
using plat::capture::DeviceType;

class CaptureEngineDeviceTypeTest : public testing::Test {
 protected:
  // Restores the simulated OS version after each test, so a version set in one case list does not
  // leak into other tests.
  void TearDown() override { plat::base::sim::reset(); }
};

TEST_F(CaptureEngineDeviceTypeTest, FromRawGivesTheCaseAtThatPositionElseNone) {
  struct Case {
    int raw;
    std::optional<Type> expected;
  };
  const Case cases[] = {
      {0, Type::microphone},       {1, Type::wide_angle_camera},       {2, Type::telephoto_camera},
      {3, Type::duo_camera},       {4, Type::dual_wide_camera},        {5, Type::ultra_wide_angle_camera},
      {6, Type::triple_camera},    {7, std::nullopt},                  {-1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_engine_device_type_from_raw(c.raw), c.expected) << c.raw;
}

TEST_F(CaptureEngineDeviceTypeTest, RawValuesDescriptionsAndPlatformKinds) {
  struct Case {
    Type type;
    int raw;
    std::string_view text;
    DeviceType platform_kind;
  };
  // The duo camera maps to the platform's dual camera kind, while the dual wide camera has its own
  // kind.
  const Case cases[] = {
      {Type::microphone, 0, "Microphone", DeviceType::built_in_microphone()},
      {Type::wide_angle_camera, 1, "Wide Angle Camera", DeviceType::built_in_wide_angle_camera()},
      {Type::telephoto_camera, 2, "Telephoto Camera", DeviceType::built_in_telephoto_camera()},
      {Type::duo_camera, 3, "Duo Camera", DeviceType::built_in_dual_camera()},
      {Type::dual_wide_camera, 4, "Dual Wide Camera", DeviceType::built_in_dual_wide_camera()},
      {Type::ultra_wide_angle_camera, 5, "Ultra Wide Angle Camera", DeviceType::built_in_ultra_wide_camera()},
      {Type::triple_camera, 6, "Triple Camera", DeviceType::built_in_triple_camera()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw_value(c.type), c.raw);
    EXPECT_EQ(description(c.type), c.text);
    EXPECT_EQ(avfoundation_type(c.type), c.platform_kind) << c.text;
  }
}

TEST_F(CaptureEngineDeviceTypeTest, NewerKindsAreUnavailableBeforeOs13) {
  struct Case {
    plat::base::OsVersion os;
    Type type;
    std::string expected;
  };
  // At 12.4.9, only the major version decides: the triple, dual wide and ultra wide kinds are
  // unavailable. Duo and wide angle cameras still resolve at 12.1, and 13.0.0 makes the triple
  // camera available.
  const Case cases[] = {
      {{12, 1, 0}, Type::triple_camera, "Unavailable"},
      {{12, 4, 9}, Type::dual_wide_camera, "Unavailable"},
      {{12, 4, 9}, Type::ultra_wide_angle_camera, "Unavailable"},
      {{12, 1, 0}, Type::duo_camera, DeviceType::built_in_dual_camera().name()},
      {{12, 1, 0}, Type::wide_angle_camera, DeviceType::built_in_wide_angle_camera().name()},
      {{13, 0, 0}, Type::triple_camera, DeviceType::built_in_triple_camera().name()},
  };
  for (const Case& c : cases) {
    plat::base::sim::set_os_version(c.os);
    // Compares by name, since the unavailable kind is only identified by the text "Unavailable".
    EXPECT_EQ(avfoundation_type(c.type).name(), c.expected)
        << c.os.major << '.' << c.os.minor << ' ' << description(c.type);
  }
}

}  // namespace
}  // namespace molk_zuzo
