/*
 * Checks that every CaptureEngineError case has its expected description. Each must bridge to a
 * plat::base::Error in the "MOLK_ZUZO.CaptureEngineError" domain, with its table position as the
 * code and the same description. It also checks that the public domain constant holds its own name
 * and differs from the domain the bridged errors carry.
 */
#include <molk_zuzo/capture_engine/capture_engine_error.h>

#include <gtest/gtest.h>

#include <string_view>

namespace molk_zuzo {
namespace {

TEST(CaptureEngineErrorTest, EachCaseBridgesWithItsPositionAsCodeAndItsDescription) {
  struct Case {
    CaptureEngineError error;
    int code;
    std::string_view text;
  };
  const Case cases[] = {
      {CaptureEngineError::unknown, 0, "Unknown"},
      {CaptureEngineError::started, 1, "CaptureEngine already started"},
      {CaptureEngineError::device_not_available, 2, "Device Not Available"},
      {CaptureEngineError::authorization, 3, "Authorization has not been requested"},
      {CaptureEngineError::file_exists, 4, "File exists"},
      {CaptureEngineError::nothing_recorded, 5, "Nothing recorded"},
      {CaptureEngineError::not_ready_to_record, 6, "CaptureEngine is not ready to record"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(description(c.error), c.text);
    const plat::base::Error bridged = to_error(c.error);
    EXPECT_EQ(bridged.domain, "MOLK_ZUZO.CaptureEngineError");
    // Codes follow the table order from 0; for example, not_ready_to_record must bridge with code
    // 6.
    EXPECT_EQ(bridged.code, c.code);
    EXPECT_EQ(bridged.description, c.text);
  }
}

TEST(CaptureEngineErrorTest, PublicDomainConstantHoldsItsOwnNameAndNoErrorCarriesIt) {
  EXPECT_EQ(CaptureEngineErrorDomain, "CaptureEngineErrorDomain");
  EXPECT_NE(to_error(CaptureEngineError::started).domain, CaptureEngineErrorDomain);
}

}  // namespace
}  // namespace molk_zuzo
