/*
 * Checks how the engine picks a camera format and frame rate, and what it logs when it cannot.
 * use_camera installs a simulated camera with the given formats and makes it the engine's current
 * device on the session queue. Each test then calls the engine and, through finish(), lets queued
 * work and notices run. Only then does it read the device's active format and frame durations, the
 * captured console lines, and the formats the recording delegate was told of.
 */
#include <gtest/gtest.h>

#include <plat/capture/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/engine/capture_device_queries.h>
#include <molk_zuzo/testing/quiet_engine_delegates.h>

#include "engine_under_test.h"

namespace molk_zuzo {
namespace {

using plat::capture::Format;
using plat::capture::FrameRateRange;
using plat::media::Dimensions;
using plat::media::Time;

Format format(int width, int height, std::vector<FrameRateRange> ranges) {
  Format f = Format::sized(width, height);
  f.frame_rate_ranges = std::move(ranges);
  return f;
}

const auto up_to_30 = FrameRateRange::between(1, 30);
const auto up_to_60 = FrameRateRange::between(1, 60);

// Keeps each format reported through did_change_device_format, so a test can check that exactly
// one change, or none, was announced.
class RecordingDeviceDelegate : public testing::QuietDeviceDelegate {
 public:
  void did_change_device_format(CaptureEngine&, const Format& format) override {
    formats.push_back(format);
  }

  std::vector<Format> formats;
};

class FormatSelection : public plat::testing::CaptureTest {
 protected:
  // Makes a camera with these formats the engine's current device.
  plat::capture::DevicePtr use_camera(std::vector<Format> formats) {
    auto spec = plat::capture::DeviceSpec::camera("camera", plat::capture::Position::back,
                                                  plat::capture::synthetic_camera());
    spec.formats = std::move(formats);
    plat::capture::sim::Registry::install({spec});
    auto device = plat::capture::sim::Registry::devices().front();
    // on_session_queue waits for the work, so the local `device` captured by reference still
    // exists when it runs, and it is current before the test's next engine call.
    engine_->on_session_queue([&] { engine_->set_current_device(device); });
    return device;
  }
  // Lets the queued session-queue work and main-queue notices run.
  void finish() { ASSERT_TRUE(settle()); }

  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  const std::shared_ptr<RecordingDeviceDelegate> delegate_ = std::make_shared<RecordingDeviceDelegate>();
};

TEST_F(FormatSelection, TheSmallestFormatThatFitsAndAllowsTheRate) {
  const std::vector<Format> sizes{format(640, 480, {up_to_30}), format(1280, 720, {up_to_30}),
                                  format(1920, 1080, {up_to_30})};
  const std::vector<Format> equal_sizes{format(1280, 720, {up_to_60}), format(1280, 720, {up_to_30})};
  const std::vector<Format> equal_sizes_reversed{equal_sizes[1], equal_sizes[0]};
  // For 1000x700, 640x480 is too small and 1280x720 is the first to cover it, giving index 1; {0,
  // 0} sets no minimum, so the smallest wins. Both equal_sizes formats are 1280x720, and at 30 fps
  // the one whose range ends at 30 beats the one ending at 60; the reversed list puts it at index
  // 0 to show that list order does not decide.
  const struct {
    const char* name;
    std::vector<Format> formats;
    int32_t rate;
    Dimensions asked;
    std::optional<size_t> chosen;
  } cases[] = {
      {"fits 1000x700", sizes, 30, {1000, 700}, 1},
      {"fits nothing", sizes, 30, {2000, 1200}, std::nullopt},
      {"any size", sizes, 30, {0, 0}, 0},
      {"rate too high", sizes, 60, {0, 0}, std::nullopt},
      {"the range ending closer above the rate", equal_sizes, 30, {0, 0}, 1},
      {"the same whichever comes first", equal_sizes_reversed, 30, {0, 0}, 0},
      {"no formats", {}, 30, {0, 0}, std::nullopt},
  };
  engine_->set_device_delegate(delegate_);
  for (const auto& c : cases) {
    // A fresh camera and an emptied delegate list per case, so each case sees only its own change.
    const auto device = use_camera(c.formats);
    delegate_->formats.clear();
    // Gathers console lines only while it lives, so each case checks just its own output.
    plat::log::sim::Capture console;
    engine_->update_device_format(c.rate, c.asked);
    finish();
    if (c.chosen) {
      EXPECT_EQ(device->active_format(), c.formats[*c.chosen]) << c.name;
      // Min and max frame duration are both pinned to 1/rate, e.g. 1/30 s for 30 fps.
      EXPECT_EQ(device->active_min_frame_duration(), Time::make(1, c.rate)) << c.name;
      EXPECT_EQ(device->active_max_frame_duration(), Time::make(1, c.rate)) << c.name;
      EXPECT_EQ(delegate_->formats, std::vector<Format>{c.formats[*c.chosen]}) << c.name;
      EXPECT_TRUE(console.printed().empty()) << c.name;
    } else {
      EXPECT_EQ(console.printed(),
                std::vector<std::string>{"CaptureEngine, could not find a current device format "
                                         "matching the requirements"})
          << c.name;
      EXPECT_TRUE(delegate_->formats.empty()) << c.name;
    }
  }
}

// No use_camera here, so there is no current device, and all three calls return without a log
// line.
TEST_F(FormatSelection, WithoutACurrentDeviceNothingHappens) {
  plat::log::sim::Capture console;
  engine_->update_device_format(30, {0, 0});
  engine_->set_frame_rate(30);
  engine_->configure_device_for_highest_frame_rate();
  finish();
  EXPECT_TRUE(console.printed().empty());
}

// The cases run in order on one device and build on each other: 60 exceeds the only range's top of
// 30, so the durations stay 1/30; one failed lock stops the 15 fps write before it touches the
// device; the third case then writes 15.
TEST_F(FormatSelection, FrameRateWrites) {
  const auto device = use_camera({format(1280, 720, {up_to_30})});
  const struct {
    int32_t rate;
    int fail_locks;
    std::vector<std::string> printed;
    Time duration;
  } cases[] = {
      {60, 0, {"unsupported frame rate for current device format config, 60 fps"}, Time::make(1, 30)},
      {15, 1, {"CaptureEngine, frame rate failed to lock device for configuration"}, Time::make(1, 30)},
      {15, 0, {}, Time::make(1, 15)},
  };
  for (const auto& c : cases) {
    plat::capture::sim::fail_next_locks(*device, c.fail_locks);
    plat::log::sim::Capture console;
    engine_->set_frame_rate(c.rate);
    finish();
    EXPECT_EQ(console.printed(), c.printed) << c.rate;
    EXPECT_EQ(device->active_max_frame_duration(), c.duration) << c.rate;
    EXPECT_EQ(device->active_min_frame_duration(), c.duration) << c.rate;
  }
  // Reading asks the capture session's camera.
  EXPECT_EQ(engine_->frame_rate(), 0);
  const auto session = plat::capture::Session::make();
  session->add_input(*plat::capture::DeviceInput::make(device));
  engine_->on_session_queue([&] { engine_->set_capture_session(session); });
  // 15 is what the last case wrote, read once a capture session holds the camera as its input.
  EXPECT_EQ(engine_->frame_rate(), 15);
}

TEST_F(FormatSelection, AFormatLockFailureLeavesTheDeviceAsItWas) {
  const auto device = use_camera({format(640, 480, {up_to_30}), format(1280, 720, {up_to_30})});
  // Every lock on this device fails, not just a counted few, so both format calls give up.
  plat::capture::sim::fail_lock(*device, true);
  plat::log::sim::Capture console;
  engine_->update_device_format(30, {1000, 700});
  engine_->configure_device_for_highest_frame_rate();
  finish();
  EXPECT_EQ(console.printed(),
            (std::vector<std::string>{
                "CaptureEngine, active device format failed to lock device for configuration",
                "CaptureEngine, failed to lock device on the highest frame rate"}));
  // Still 640x480, though 1000x700 would otherwise select 1280x720.
  EXPECT_EQ(device->active_format()->dimensions, (Dimensions{640, 480}));
}

TEST_F(FormatSelection, TheHighestFrameRateTheFirstFormatOffers) {
  const std::vector<Format> formats{format(640, 480, {up_to_30, FrameRateRange::between(1, 120)}),
                                    format(1280, 720, {up_to_60}),
                                    format(1920, 1080, {FrameRateRange::between(1, 120)})};
  const auto device = use_camera(formats);
  engine_->set_device_delegate(delegate_);
  engine_->configure_device_for_highest_frame_rate();
  finish();
  EXPECT_EQ(device->active_format(), formats[0]);  // ties keep the earlier one
  EXPECT_EQ(device->active_min_frame_duration(), Time::make(1, 120));
  EXPECT_EQ(device->active_max_frame_duration(), Time::make(1, 120));
  // Unlike update_device_format, picking the highest rate announces no format to the delegate.
  EXPECT_TRUE(delegate_->formats.empty());
}

TEST(FormatQueries, RatesAndSizesAFormatAllows) {
  const Format f = format(1280, 720, {FrameRateRange::between(15, 30), up_to_60});
  // max_frame_rate gives the smallest range top at or above the rate: 20 fits both ranges and
  // yields 30, 31 fits only 1..60 and yields 60, and 61 fits none and yields 0.
  EXPECT_EQ(max_frame_rate(f, 20), 30);
  EXPECT_EQ(max_frame_rate(f, 31), 60);
  EXPECT_EQ(max_frame_rate(f, 61), 0);
  const struct {
    int32_t rate;
    Dimensions size;
    bool supported;
  } cases[] = {{30, {1280, 720}, true},  {60, {0, 0}, true},     {61, {0, 0}, false},
               {30, {1281, 720}, false}, {30, {640, 721}, false}, {1, {640, 480}, true}};
  // A size is supported only when neither side exceeds 1280x720, so 1281 wide or 721 high fails;
  // rate 1 passes through 1..60 even though 15..30 starts higher.
  for (const auto& c : cases)
    EXPECT_EQ(is_supported(f, c.rate, c.size), c.supported) << c.rate << " " << c.size.width;
}

}  // namespace
}  // namespace molk_zuzo
