// The engine's enumerations: each case's position (the raw value, or the code of the bridged
// error), its description, and the case a raw value names. One table of cases per enumeration;
// the checks run over every table.

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <plat/base/os_version.h>

#include <molk_zuzo/capture_engine/capture_engine_authorization_status.h>
#include <molk_zuzo/capture_engine/capture_engine_capture_mode.h>
#include <molk_zuzo/capture_engine/capture_engine_device_type.h>
#include <molk_zuzo/capture_engine/capture_engine_error.h>
#include <molk_zuzo/capture_engine/capture_engine_mirroring_mode.h>

namespace molk_zuzo {
namespace {

using plat::capture::DeviceType;

// One row of an enumeration's table: the case, the number it must report through its Facts
// position, and the text its description must return.
template <typename Enum>
struct Case {
  Enum value;
  // For enumerations with raw values this is the raw value, and for CaptureEngineError it is the
  // code of the bridged error. The from-raw test feeds these numbers back in, so they must run 0,
  // 1, 2 ... in table order.
  int position;
  std::string_view text;
};

// Per enumeration: its name, its cases in order, the position a case reports and, for those
// made from raw values, the function that does it.
template <typename Enum>
struct Facts;

// The position of an enumeration with raw values is its raw value.
template <typename Enum, std::optional<Enum> (*from_raw_value)(int)>
struct RawValueFacts {
  // Goes through raw_value, so the position-and-description test compares raw values for every
  // enumeration built on this base.
  static int position(Enum value) { return raw_value(value); }
  // Forwards to the conversion function given as the second template argument, so the from-raw
  // test reaches each enumeration's own function through the type alone.
  static std::optional<Enum> from_raw(int raw) { return from_raw_value(raw); }
};

template <>
struct Facts<CaptureEngineAuthorizationStatus>
    : RawValueFacts<CaptureEngineAuthorizationStatus,
                    capture_engine_authorization_status_from_raw> {
  using Status = CaptureEngineAuthorizationStatus;
  static constexpr std::string_view name = "AuthorizationStatus";
  // The cases are listed in raw-value order starting at 0. The from-raw test relies on the number
  // of rows being the first raw value past the end.
  static inline const std::vector<Case<Status>> cases = {
      {Status::not_determined, 0, "Not Determined"},
      {Status::not_authorized, 1, "Not Authorized"},
      {Status::authorized, 2, "Authorized"},
  };
};

template <>
struct Facts<CaptureEngineCaptureMode>
    : RawValueFacts<CaptureEngineCaptureMode, capture_engine_capture_mode_from_raw> {
  using Mode = CaptureEngineCaptureMode;
  static constexpr std::string_view name = "CaptureMode";
  static inline const std::vector<Case<Mode>> cases = {
      {Mode::video, 0, "Video"},
      {Mode::photo, 1, "Photo"},
      {Mode::audio, 2, "Audio"},
      {Mode::video_without_audio, 3, "Video without audio"},
      {Mode::movie, 4, "Movie"},
  };
};

template <>
struct Facts<CaptureEngineDeviceType>
    : RawValueFacts<CaptureEngineDeviceType, capture_engine_device_type_from_raw> {
  using Type = CaptureEngineDeviceType;
  static constexpr std::string_view name = "DeviceType";
  static inline const std::vector<Case<Type>> cases = {
      {Type::microphone, 0, "Microphone"},
      {Type::wide_angle_camera, 1, "Wide Angle Camera"},
      {Type::telephoto_camera, 2, "Telephoto Camera"},
      {Type::duo_camera, 3, "Duo Camera"},
      {Type::dual_wide_camera, 4, "Dual Wide Camera"},
      {Type::ultra_wide_angle_camera, 5, "Ultra Wide Angle Camera"},
      {Type::triple_camera, 6, "Triple Camera"},
  };
};

template <>
struct Facts<CaptureEngineMirroringMode>
    : RawValueFacts<CaptureEngineMirroringMode, capture_engine_mirroring_mode_from_raw> {
  using Mode = CaptureEngineMirroringMode;
  static constexpr std::string_view name = "MirroringMode";
  static inline const std::vector<Case<Mode>> cases = {
      {Mode::off, 0, "Off"},
      {Mode::on, 1, "On"},
      {Mode::auto_, 2, "Auto"},
  };
};

// Has no RawValueFacts base and so no from_raw. That is why CaptureEngineError is in AllEnums but
// not in EnumsWithRawValues.
template <>
struct Facts<CaptureEngineError> {
  using Error = CaptureEngineError;
  static constexpr std::string_view name = "Error";
  static inline const std::vector<Case<Error>> cases = {
      {Error::unknown, 0, "Unknown"},
      {Error::started, 1, "CaptureEngine already started"},
      {Error::device_not_available, 2, "Device Not Available"},
      {Error::authorization, 3, "Authorization has not been requested"},
      {Error::file_exists, 4, "File exists"},
      {Error::nothing_recorded, 5, "Nothing recorded"},
      {Error::not_ready_to_record, 6, "CaptureEngine is not ready to record"},
  };
  // An error's position is read back from the bridged error, so the table checks the codes
  // to_error gives; for example, file_exists must bridge with code 4.
  static int position(Error error) { return to_error(error).code; }
};

// Name generator for the typed suites. gtest passes the type and its index, and the index is
// ignored, so each test is labelled with the short name, such as "CaptureMode".
struct EnumName {
  template <typename Enum>
  static std::string GetName(int) {
    return std::string(Facts<Enum>::name);
  }
};

template <typename Enum>
class EnumCasesTest : public ::testing::Test {};
using AllEnums = ::testing::Types<CaptureEngineAuthorizationStatus, CaptureEngineCaptureMode,
                                  CaptureEngineDeviceType, CaptureEngineMirroringMode,
                                  CaptureEngineError>;
TYPED_TEST_SUITE(EnumCasesTest, AllEnums, EnumName);

// Checks position and description for each row, and the streamed text names the failing case.
TYPED_TEST(EnumCasesTest, EachCaseHasItsPositionAndDescription) {
  for (const auto& c : Facts<TypeParam>::cases) {
    EXPECT_EQ(Facts<TypeParam>::position(c.value), c.position) << c.text;
    EXPECT_EQ(description(c.value), c.text);
  }
}

template <typename Enum>
class EnumFromRawTest : public ::testing::Test {};
using EnumsWithRawValues = ::testing::Types<CaptureEngineAuthorizationStatus,
                                            CaptureEngineCaptureMode, CaptureEngineDeviceType,
                                            CaptureEngineMirroringMode>;
TYPED_TEST_SUITE(EnumFromRawTest, EnumsWithRawValues, EnumName);

// Each listed position must map back to its case, and values outside the table must give no case.
TYPED_TEST(EnumFromRawTest, GivesTheCaseAtThatPositionElseNone) {
  const auto& cases = Facts<TypeParam>::cases;
  for (const auto& c : cases) EXPECT_EQ(Facts<TypeParam>::from_raw(c.position), c.value) << c.text;
  // With the cases at 0..n-1, n is the first raw value past the end: 3 for the mirroring modes and
  // 7 for the device types.
  const int past_the_last = static_cast<int>(cases.size());
  // Besides the value just past the end, tries -1 and both int extremes, so a conversion that
  // checks only one end of the range fails here.
  for (const int raw : {past_the_last, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(Facts<TypeParam>::from_raw(raw), std::nullopt) << raw;
  }
}

// Checks the domain string and the description carried by the bridged error, for every error case.
TEST(CaptureEngineErrorTest, EachCaseBridgesToTheLibraryDomainWithItsDescription) {
  for (const auto& c : Facts<CaptureEngineError>::cases) {
    const plat::base::Error bridged = to_error(c.value);
    EXPECT_EQ(bridged.domain, "MOLK_ZUZO.CaptureEngineError") << c.text;
    EXPECT_EQ(bridged.description, c.text);
  }
}

// The public constant must hold the text "CaptureEngineErrorDomain", while bridged errors carry
// "MOLK_ZUZO.CaptureEngineError", so the two are expected to differ.
TEST(CaptureEngineErrorTest, PublicDomainConstantHoldsItsOwnNameAndNoErrorCarriesIt) {
  EXPECT_EQ(CaptureEngineErrorDomain, "CaptureEngineErrorDomain");
  EXPECT_NE(to_error(CaptureEngineError::started).domain, CaptureEngineErrorDomain);
}

// Fixture for the device-type tests; one of them changes the simulated OS version, which is
// process-wide state.
class CaptureEngineDeviceTypeTest : public ::testing::Test {
 protected:
  // Resets the simulator after each test so that a version set here does not carry into later
  // tests.
  void TearDown() override { plat::base::sim::reset(); }
};

// Each engine device type must map to its platform device kind, compared as DeviceType values,
// with the description labelling any failure.
TEST_F(CaptureEngineDeviceTypeTest, EachKindHasItsPlatformKind) {
  using Type = CaptureEngineDeviceType;
  struct KindCase {
    Type type;
    DeviceType platform_kind;
  };
  const KindCase cases[] = {
      {Type::microphone, DeviceType::built_in_microphone()},
      {Type::wide_angle_camera, DeviceType::built_in_wide_angle_camera()},
      {Type::telephoto_camera, DeviceType::built_in_telephoto_camera()},
      {Type::duo_camera, DeviceType::built_in_dual_camera()},
      {Type::dual_wide_camera, DeviceType::built_in_dual_wide_camera()},
      {Type::ultra_wide_angle_camera, DeviceType::built_in_ultra_wide_camera()},
      {Type::triple_camera, DeviceType::built_in_triple_camera()},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(avfoundation_type(c.type), c.platform_kind) << description(c.type);
  }
}

// Below 13.0 the triple, dual-wide and ultra-wide kinds must come out as a kind named
// "Unavailable", while the older kinds keep their names. At 13.0.0 the triple camera is available.
TEST_F(CaptureEngineDeviceTypeTest, NewerKindsAreUnavailableBeforeOs13) {
  using Type = CaptureEngineDeviceType;
  struct OsCase {
    plat::base::OsVersion os;
    Type type;
    std::string expected;
  };
  // The 12.4.9 rows sit just below 13.0.0 and the last row sits on it, so the cutoff is checked
  // from both sides.
  const OsCase cases[] = {
      {{12, 1, 0}, Type::triple_camera, "Unavailable"},
      {{12, 4, 9}, Type::dual_wide_camera, "Unavailable"},
      {{12, 4, 9}, Type::ultra_wide_angle_camera, "Unavailable"},
      {{12, 1, 0}, Type::duo_camera, DeviceType::built_in_dual_camera().name()},
      {{12, 1, 0}, Type::wide_angle_camera, DeviceType::built_in_wide_angle_camera().name()},
      {{13, 0, 0}, Type::triple_camera, DeviceType::built_in_triple_camera().name()},
  };
  for (const OsCase& c : cases) {
    // The version is set before each lookup; the test relies on avfoundation_type reading the
    // simulated version on every call.
    plat::base::sim::set_os_version(c.os);
    EXPECT_EQ(avfoundation_type(c.type).name(), c.expected)
        << c.os.major << '.' << c.os.minor << ' ' << description(c.type);
  }
}

}  // namespace
}  // namespace molk_zuzo
