/*
 * Tests the GIF creator: its defaults, the file it writes, frame delay and loop count, names for
 * calls in the same millisecond, images without bitmaps, failures and a missing completion. SetUp
 * switches to virtual time with the wall clock fixed at kJune2021, which makes output names
 * predictable. Each create call reports through a Created record, and wait runs the main loop
 * until every given record has arrived or the limit of 60 passes. probe_gif then reads back the
 * loop count, each frame's delay in hundredths of a second, and the frame colours.
 */
#include <molk_zuzo/export/capture_engine_gif_creator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/gfx/render_image.h>
#include <plat/imageio/sim.h>
#include <plat/testing/gif_probe.h>
#include <plat/testing/settle.h>

#include "recorded_clip.h"

namespace molk_zuzo::testing {
namespace {

// 10:20:30.123 GMT on 1 June 2021.
constexpr double kJune2021 = 1'622'542'830.123;

// Builds a solid image from a CV_8UC4 matrix, so the image carries a bitmap, unlike
// image_without_bitmap.
plat::gfx::Image flat_image(int width, int height, cv::Scalar rgba) {
  return plat::gfx::Image::from_bitmap(
      plat::gfx::Bitmap::make(cv::Mat(height, width, CV_8UC4, rgba)));
}

// An image drawn from a pixel buffer, without a bitmap of its own.
plat::gfx::Image image_without_bitmap() {
  return plat::gfx::Image::from_render_image(plat::gfx::RenderImage::from_pixel_buffer(
      plat::gfx::PixelBuffer::create(8, 8, plat::gfx::PixelFormat::bgra32)));
}

// What one `create` call reported.
struct Created {
  // wait polls arrived to know the handler ran. on_main records the thread the handler ran on.
  bool arrived = false;
  bool on_main = false;
  bool success = false;
  std::optional<plat::fs::Url> url;

  CaptureEngineGIFCreator::CompletionHandler handler() {
    // The handler captures this, so the Created must outlive the create call until wait returns.
    // Each test keeps it on the stack across wait.
    return [this](bool ok, std::optional<plat::fs::Url> file) {
      arrived = true;
      on_main = plat::dispatch::is_main_thread();
      success = ok;
      url = std::move(file);
    };
  }
};

class GifCreatorTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    plat::clock::sim::use_virtual_time();
    plat::clock::sim::set_wall(plat::base::Date(kJune2021));
    creator_ = CaptureEngineGIFCreator::make();
  }
  // Returns false if the limit of 60 passes before every record in calls has arrived.
  static bool wait(const std::vector<Created*>& calls) {
    return plat::dispatch::MainLoop::run_until(
        [&] {
          return std::all_of(calls.begin(), calls.end(),
                             [](const Created* c) { return c->arrived; });
        },
        60);
  }

  std::shared_ptr<CaptureEngineGIFCreator> creator_;
};

TEST_F(GifCreatorTest, ANewCreatorWritesGifsIntoTheTemporaryDirectory) {
  // A fresh creator has no output path until a create call sets one. Its queue label ends in .GIF,
  // and the queue is not serial.
  EXPECT_EQ(creator_->output_directory(), plat::fs::temporary_directory());
  EXPECT_EQ(creator_->file_extension(), "gif");
  EXPECT_FALSE(creator_->output_file_path());
  EXPECT_TRUE(creator_->queue()->label().ends_with(".GIF"));
  EXPECT_FALSE(creator_->queue()->is_serial());
}

TEST_F(GifCreatorTest, ThreeFramesReadBackWithTheirDelayAndLoopCount) {
  // Each colour has one channel at 255, and the loop below reads channel i of frame i.
  const cv::Scalar colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  Created created;
  // A delay of 0.5 seconds should read back as 50 hundredths, and loop count 0 should stay 0.
  creator_->create({flat_image(40, 30, colours[0]), flat_image(40, 30, colours[1]),
                    flat_image(40, 30, colours[2])},
                   0.5f, 0, created.handler());
  ASSERT_TRUE(wait({&created}));
  EXPECT_TRUE(created.on_main);
  ASSERT_TRUE(created.success);
  // The file name is the fixed wall time in ISO form with milliseconds and Z, followed by -CE and
  // the gif extension.
  const plat::fs::Url expected = plat::fs::Url::file(plat::fs::temporary_directory(), true)
                                     .appending("2021-06-01T10:20:30.123Z-CE.gif");
  EXPECT_EQ(created.url, expected);
  EXPECT_EQ(creator_->output_file_path(), expected);

  const auto facts = plat::testing::probe_gif(expected.path());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->loop_count, 0);
  ASSERT_EQ(facts->frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(facts->frames[i].delay, 50);
    // Frame i's mean in channel i must lie within 8 of 255, so the frames keep their order and
    // colour.
    EXPECT_NEAR(cv::mean(facts->frames[i].rgb)[i], 255, 8);
  }
}

TEST_F(GifCreatorTest, ImagesWithoutABitmapAreLeftOut) {
  Created created;
  // Only the middle image has a bitmap, so one frame is written. A delay of 0.1 seconds becomes 10
  // hundredths, and loop count 2 is kept.
  creator_->create(
      {image_without_bitmap(), flat_image(16, 16, {9, 9, 9, 255}), image_without_bitmap()}, 0.1f, 2,
      created.handler());
  ASSERT_TRUE(wait({&created}));
  ASSERT_TRUE(created.success);
  const auto facts = plat::testing::probe_gif(created.url->path());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->frames.size(), 1u);
  EXPECT_EQ(facts->loop_count, 2);
  EXPECT_EQ(facts->frames[0].delay, 10);
}

// Virtual time does not advance between the calls, so both name the same millisecond. The second
// file gets -1 and a later third -2.
TEST_F(GifCreatorTest, OverlappingCallsInOneMillisecondEachReportTheirOwnFile) {
  Created first, second;
  creator_->create({flat_image(8, 8, {1, 1, 1, 255})}, 0.2f, 0, first.handler());
  creator_->create({flat_image(8, 8, {1, 1, 1, 255}), flat_image(8, 8, {2, 2, 2, 255})}, 0.2f, 0,
                   second.handler());
  ASSERT_TRUE(wait({&first, &second}));
  ASSERT_TRUE(first.success && second.success);
  EXPECT_EQ(first.url->last_component(), "2021-06-01T10:20:30.123Z-CE.gif");
  EXPECT_EQ(second.url->last_component(), "2021-06-01T10:20:30.123Z-CE-1.gif");
  // After both calls the creator's output path is the second call's file.
  EXPECT_EQ(creator_->output_file_path(), second.url);
  EXPECT_EQ(plat::testing::probe_gif(first.url->path())->frames.size(), 1u);
  EXPECT_EQ(plat::testing::probe_gif(second.url->path())->frames.size(), 2u);

  Created third;
  creator_->create({flat_image(8, 8, {1, 1, 1, 255})}, 0.2f, 0, third.handler());
  ASSERT_TRUE(wait({&third}));
  EXPECT_EQ(third.url->last_component(), "2021-06-01T10:20:30.123Z-CE-2.gif");
}

TEST_F(GifCreatorTest, DelayAndLoopCountOutsideTheirFieldsAreBroughtIn) {
  struct Case {
    float delay;
    int loop_count;
    int delay_hundredths;
    int loops;
  };
  // A NaN delay and -1 loops both become 0. A delay of -2 becomes 0, and 70,000 loops become
  // 65,535. A delay of 1,000 seconds, or 100,000 hundredths, is capped at 65,535, and 65,535 loops
  // stays.
  const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), -1, 0, 0},
                        {-2.0f, 70'000, 0, 65'535},
                        {1'000.0f, 65'535, 65'535, 65'535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "delay " << c.delay << " loops " << c.loop_count);
    Created created;
    creator_->create({flat_image(8, 8, {1, 1, 1, 255})}, c.delay, c.loop_count, created.handler());
    ASSERT_TRUE(wait({&created}));
    ASSERT_TRUE(created.success);
    const auto facts = plat::testing::probe_gif(created.url->path());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->loop_count, c.loops);
    EXPECT_EQ(facts->frames.at(0).delay, c.delay_hundredths);
  }
}

TEST_F(GifCreatorTest, FailuresReportFalseWithoutAFile) {
  struct Case {
    const char* name;
    std::function<void(CaptureEngineGIFCreator&)> arrange;
    std::vector<plat::gfx::Image> images;
  };
  // Each case breaks one step: image I/O refuses the destination, finalizing fails, no image has a
  // bitmap, the output directory is empty, or the directory does not exist.
  const std::vector<Case> cases = {
      {"no destination",
       [](auto&) { plat::imageio::sim::fail_next_destinations(1); },
       {flat_image(8, 8, {1, 1, 1, 255})}},
      {"finalizing fails",
       [](auto&) { plat::imageio::sim::fail_next_finalizes(1); },
       {flat_image(8, 8, {1, 1, 1, 255})}},
      {"no image has a bitmap", [](auto&) {}, {image_without_bitmap()}},
      {"no output directory",
       [](auto& creator) { creator.set_output_directory(""); },
       {flat_image(8, 8, {1, 1, 1, 255})}},
      {"missing output directory",
       [](auto& creator) {
         creator.set_output_directory(plat::fs::temporary_directory() + "none");
       },
       {flat_image(8, 8, {1, 1, 1, 255})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh creator, so one case's output directory does not carry over to the
    // next.
    const auto creator = CaptureEngineGIFCreator::make();
    c.arrange(*creator);
    Created created;
    creator->create(c.images, 0.5f, 0, created.handler());
    ASSERT_TRUE(wait({&created}));
    EXPECT_TRUE(created.on_main);
    EXPECT_FALSE(created.success);
    EXPECT_FALSE(created.url);
    // A failed call may still have set a path; if so, no file may be left there.
    if (const auto path = creator->output_file_path()) {
      EXPECT_FALSE(plat::fs::exists(path->path()));
    }
  }
}

TEST_F(GifCreatorTest, AMissingCompletionIsSkipped) {
  // With no completion handler there is nothing to await, so settle runs the loop with a limit of
  // 60. The file's existence then shows the work finished.
  creator_->create({flat_image(8, 8, {1, 1, 1, 255})}, 0.5f, 0, nullptr);
  ASSERT_TRUE(plat::testing::settle(60));
  EXPECT_TRUE(plat::fs::exists(creator_->output_file_path()->path()));
}

}  // namespace
}  // namespace molk_zuzo::testing
