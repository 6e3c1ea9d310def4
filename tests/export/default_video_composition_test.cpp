/*
 * Tests for default_video_composition and output_size. They check how a track's nominal rate and
 * the configuration's compression frame rate set the frame duration. They check how the preferred
 * transform is turned upright and fitted into the output size, and which width values are
 * accepted. Every case uses a 1280 x 720 track lasting 10 s and runs from a table under
 * SCOPED_TRACE.
 */
#include "export/default_video_composition.h"

#include <gtest/gtest.h>

#include <limits>

#include <plat/av/settings_keys.h>

#include "export_steps.h"

namespace molk_zuzo::testing {
namespace {

using plat::media::Time;

// The track has id 1, the given natural size, transform and nominal rate, and a range from zero to
// 10/1 seconds.
plat::av::Track video_track(double width, double height, float rate,
                            plat::geo::Transform transform = {}) {
  return plat::av::Track(plat::media::MediaType::video, 1, {width, height}, transform, rate,
                         {Time::zero(), Time::make(10, 1)});
}

// Replaces h264_output's compression dictionary with one holding only the frame rate, so the bit
// rate, profile and key-frame keys are gone.
plat::base::Dict with_frame_rate(plat::base::Value rate) {
  plat::base::Dict configuration = h264_output(640, 360);
  configuration[std::string(plat::av::key::compression)] = plat::base::Dict{
      {std::string(plat::av::key::average_non_droppable_frame_rate), std::move(rate)}};
  return configuration;
}

// A usable rate is truncated, so 29.97 becomes 29 and gives 1/29. Text, 0, below one, NaN and huge
// rates fall back to 1/30. Without a configuration, the nominal rate 24 gives 1/24, but a nominal
// rate of 0 also falls back to 1/30.
TEST(DefaultVideoCompositionTest, FrameDurationIsOneOverTheTruncatedRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    float nominal_rate;
    std::optional<plat::base::Dict> configuration;
    Time frame_duration;
  };
  // With a configuration that has no frame rate, the result is 1/30 and the nominal 25 is not
  // used.
  const std::vector<Case> cases = {
      {"29.97 in the compression properties", 25, with_frame_rate(29.97), Time::make(1, 29)},
      {"no compression properties", 25, h264_output(640, 360), Time::make(1, 30)},
      {"rate as text", 25, with_frame_rate("24"), Time::make(1, 30)},
      {"rate 0", 25, with_frame_rate(0), Time::make(1, 30)},
      {"rate below one", 25, with_frame_rate(0.5), Time::make(1, 30)},
      {"rate not a number", 25, with_frame_rate(nan), Time::make(1, 30)},
      {"huge rate", 25, with_frame_rate(1e300), Time::make(1, 30)},
      {"no configuration: nominal rate", 24, std::nullopt, Time::make(1, 24)},
      {"no configuration, nominal rate 0", 0, std::nullopt, Time::make(1, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::av::Track track = video_track(1280, 720, c.nominal_rate);
    const auto composition = default_video_composition(&track, Time::make(10, 1), c.configuration);
    // Value and timescale are compared apart, so 1/29 must come out in exactly that form, not as
    // an equal time in another timescale.
    EXPECT_EQ(composition.frame_duration.value, c.frame_duration.value);
    EXPECT_EQ(composition.frame_duration.timescale, c.frame_duration.timescale);
    // Instructions are built only when a configuration is given.
    EXPECT_EQ(composition.instructions.empty(), !c.configuration.has_value());
  }
}

TEST(DefaultVideoCompositionTest, TheTrackIsTurnedUprightAndFittedIntoTheOutputSize) {
  struct Case {
    const char* name;
    plat::geo::Transform preferred;
    plat::base::Dict configuration;
    plat::geo::Size render_size;
    // Where the picture's corners (0, 0) and (w, h) land in the render canvas.
    plat::geo::Point origin;
    plat::geo::Point far_corner;
  };
  // Quarter turn: the transform maps (x, y) to (720 − y, x). So (0, 0) lands at (720, 0) and
  // (1280, 720) at (0, 1280), in a 720 x 1280 canvas. Square: 720 × 0.5625 = 405 high, so the top
  // is (720 − 405) / 2 = 157.5.
  const std::vector<Case> cases = {
      {"same aspect", {}, h264_output(640, 360), {1280, 720}, {0, 0}, {1280, 720}},
      {"quarter turn",
       {0, 1, -1, 0, 720, 0},
       h264_output(360, 640),
       {720, 1280},
       {720, 0},
       {0, 1280}},
      // A square output: the canvas is squeezed to 360 x 360 by the writer, so the picture is
      // drawn 0.5625 as high and centred, to keep its aspect between bars above and below.
      {"square output", {}, h264_output(360, 360), {1280, 720}, {0, 157.5}, {1280, 562.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::av::Track track = video_track(1280, 720, 30, c.preferred);
    const auto composition = default_video_composition(&track, Time::make(10, 1), c.configuration);
    EXPECT_EQ(composition.render_size, c.render_size);
    // One instruction covers the whole 10 s duration.
    ASSERT_EQ(composition.instructions.size(), 1u);
    EXPECT_EQ(composition.instructions[0].time_range.duration, Time::make(10, 1));
    // The layer transform at time zero for this track; the picture's corners are mapped through
    // it.
    const plat::geo::Transform layer = composition.transform_at(Time::zero(), track.track_id());
    const plat::geo::Point origin = layer.apply({0, 0});
    const plat::geo::Point far_corner = layer.apply({1280, 720});
    EXPECT_NEAR(origin.x, c.origin.x, 1e-6);
    EXPECT_NEAR(origin.y, c.origin.y, 1e-6);
    EXPECT_NEAR(far_corner.x, c.far_corner.x, 1e-6);
    EXPECT_NEAR(far_corner.y, c.far_corner.y, 1e-6);
  }
}

// A null track gives no instructions and a zero render size, even when a configuration is given.
TEST(DefaultVideoCompositionTest, WithoutATrackNothingIsSet) {
  const auto composition = default_video_composition(nullptr, Time::zero(), h264_output(640, 360));
  EXPECT_TRUE(composition.instructions.empty());
  EXPECT_EQ(composition.render_size, plat::geo::Size{});
}

// Accepted widths are finite numbers from 1 to 16,384, truncated (640.7 becomes 640). 0.5, which
// truncates to 0, and the text "640" are refused, as is a missing height.
TEST(DefaultVideoCompositionTest, OutputSizesMustBeFiniteWholeNumbersInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    plat::base::Value width;
    bool valid;
  };
  const std::vector<Case> cases = {{640, true},  {640.7, true},  {1, true},       {16'384, true},
                                   {0, false},   {0.5, false},   {-640, false},   {nan, false},
                                   {inf, false}, {1e300, false}, {16'385, false}, {"640", false}};
  for (const Case& c : cases) {
    plat::base::Dict configuration = h264_output(640, 360);
    configuration[std::string(plat::av::key::width)] = c.width;
    const auto size = output_size(configuration);
    // The text case has no double form, so -1 is printed for it.
    EXPECT_EQ(size.has_value(), c.valid) << c.width.as_double().value_or(-1);
    if (size) {
      EXPECT_EQ(size->width, static_cast<int>(*c.width.as_double()));
    }
  }
  plat::base::Dict no_height = h264_output(640, 360);
  no_height.erase(std::string(plat::av::key::height));
  EXPECT_FALSE(output_size(no_height));
}

}  // namespace
}  // namespace molk_zuzo::testing
