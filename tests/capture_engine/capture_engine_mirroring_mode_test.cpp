/*
 * Checks the mirroring mode's conversions both ways. Raw 0 to 2 give off, on and auto_, and other
 * values give no case. Each case reports its raw value and its description.
 */
#include <molk_zuzo/capture_engine/capture_engine_mirroring_mode.h>

#include <gtest/gtest.h>

#include <string_view>

namespace molk_zuzo {
namespace {

using Mode = CaptureEngineMirroringMode;

TEST(CaptureEngineMirroringModeTest, FromRawGivesTheCaseAtThatPositionElseNone) {
  struct Case {
    int raw;
    std::optional<Mode> expected;
  };
  // 3 is the first value past the last case and -1 the first below zero; both must give nullopt.
  const Case cases[] = {
      {0, Mode::off}, {1, Mode::on}, {2, Mode::auto_}, {3, std::nullopt}, {-1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_engine_mirroring_mode_from_raw(c.raw), c.expected) << c.raw;
}

TEST(CaptureEngineMirroringModeTest, RawValuesAndDescriptions) {
  struct Case {
    Mode mode;
    int raw;
    std::string_view text;
  };
  const Case cases[] = {{Mode::off, 0, "Off"}, {Mode::on, 1, "On"}, {Mode::auto_, 2, "Auto"}};
  for (const Case& c : cases) {
    EXPECT_EQ(raw_value(c.mode), c.raw);
    EXPECT_EQ(description(c.mode), c.text);
  }
}

}  // namespace
}  // namespace molk_zuzo
