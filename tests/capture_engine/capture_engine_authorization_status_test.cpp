/*
 * Checks the mapping between authorization status cases and their raw integers and descriptions. A
 * raw value converts back to a status only for positions 0 through 2.
 */
#include <molk_zuzo/capture_engine/capture_engine_authorization_status.h>

#include <gtest/gtest.h>

#include <climits>

namespace molk_zuzo {
namespace {

using Status = CaptureEngineAuthorizationStatus;

TEST(CaptureEngineAuthorizationStatusTest, FromRawGivesTheCaseAtThatPositionElseNone) {
  struct Case {
    int raw;
    std::optional<Status> expected;
  };
  // Values past the last case, negatives and both int extremes must all give none rather than wrap
  // or clamp.
  const Case cases[] = {
      {0, Status::not_determined}, {1, Status::not_authorized}, {2, Status::authorized},
      {3, std::nullopt},           {-1, std::nullopt},          {INT_MIN, std::nullopt},
      {INT_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_engine_authorization_status_from_raw(c.raw), c.expected) << c.raw;
}

TEST(CaptureEngineAuthorizationStatusTest, RawValuesAndDescriptions) {
  EXPECT_EQ(raw_value(Status::not_determined), 0);
  EXPECT_EQ(raw_value(Status::authorized), 2);
  EXPECT_EQ(description(Status::not_determined), "Not Determined");
  EXPECT_EQ(description(Status::not_authorized), "Not Authorized");
  EXPECT_EQ(description(Status::authorized), "Authorized");
}

}  // namespace
}  // namespace molk_zuzo
