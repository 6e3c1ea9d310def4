/*
 * Checks that each capture mode round-trips with its raw position 0 to 4 and has a fixed
 * description. Any other raw value gives no mode.
 */
#include <molk_zuzo/capture_engine/capture_engine_capture_mode.h>

#include <gtest/gtest.h>

#include <climits>
#include <string_view>

namespace molk_zuzo {
namespace {

using Mode = CaptureEngineCaptureMode;

TEST(CaptureEngineCaptureModeTest, FromRawGivesTheCaseAtThatPositionElseNone) {
  struct Case {
    int raw;
    std::optional<Mode> expected;
  };
  // 5 is one past the last case; -1 and INT_MIN probe the negative side.
  const Case cases[] = {
      {0, Mode::video}, {1, Mode::photo},     {2, Mode::audio},      {3, Mode::video_without_audio},
      {4, Mode::movie}, {5, std::nullopt},    {-1, std::nullopt},    {INT_MIN, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_engine_capture_mode_from_raw(c.raw), c.expected) << c.raw;
}

TEST(CaptureEngineCaptureModeTest, RawValuesAndDescriptions) {
  struct Case {
    Mode mode;
    int raw;
    std::string_view text;
  };
  const Case cases[] = {
      {Mode::video, 0, "Video"},
      {Mode::photo, 1, "Photo"},
      {Mode::audio, 2, "Audio"},
      {Mode::video_without_audio, 3, "Video without audio"},
      {Mode::movie, 4, "Movie"},
  };
  // Every case is checked in both directions, so a reordered enum fails here.
  for (const Case& c : cases) {
    EXPECT_EQ(raw_value(c.mode), c.raw);
    EXPECT_EQ(description(c.mode), c.text);
  }
}

}  // namespace
}  // namespace molk_zuzo
