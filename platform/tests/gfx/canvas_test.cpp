/*
 * Tests the canvas: bounds of turned images, exact quarter turns, scaling, source-over blending,
 * drawing far off the canvas, bitmap canvases over pixel buffers, the per-thread current context,
 * and failures injected through the gfx sim. Results are read back as OpenCV mats with to_mat and
 * compared pixel by pixel. The turned helper shows the order a caller uses: make an ImageContext,
 * transform its canvas, draw, then take the image. TearDown resets the sim so that failures
 * injected in one test do not reach the next.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <thread>

#include <opencv2/imgproc.hpp>

#include <plat/gfx/bitmap_canvas.h>
#include <plat/gfx/image_context.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/sim.h>

namespace plat::gfx {
namespace {

constexpr double quarter = std::numbers::pi / 2;

class CanvasTest : public testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
};

// Turns an image about its centre onto a canvas of the turned bounds, as a caller rotating an
// image would.
std::optional<Image> turned(const Image& image, double radians) {
  const geo::Size size = rotated_bounds(image.size(), radians);
  ImageContext context(size);
  Canvas* canvas = context.canvas();
  // A context that could not be made has no canvas, and then no image is given.
  if (!canvas) return std::nullopt;
  // Moving the origin to the new centre and drawing at minus half the image's size keeps the image
  // centred through the turn. For 1280 x 720 turned a quarter, the origin goes to (360, 640) and
  // the image is drawn from (-640, -360).
  canvas->translate(size.width / 2, size.height / 2);
  canvas->rotate(radians);
  const geo::Size own = image.size();
  canvas->draw(image, {-own.width / 2, -own.height / 2, own.width, own.height});
  return context.image();
}

// Each pixel's first two channels are its x and y cut to 8 bits. Pixel (0, 0) is the only one
// whose third channel is 255 rather than 7, so its place after a turn can be checked.
cv::Mat patterned(int width, int height) {
  cv::Mat m(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) m.at<cv::Vec4b>(y, x) = {uint8_t(x), uint8_t(y), 7, 255};
  m.at<cv::Vec4b>(0, 0) = {255, 0, 255, 255};
  return m;
}

TEST_F(CanvasTest, RotatedBoundsAreExactForQuarterTurns) {
  struct Case {
    double radians;
    geo::Size expected;
  };
  // Quarter turns swap the sides exactly, even with 1e-12 of error. At pi / 4 the expected size
  // matches rounding the lowest edge down and the highest up: x from -510 to 906 gives 1416, y
  // from 0 to 1415 gives 1415.
  const Case cases[] = {
      {quarter, {720, 1280}},           {-quarter, {720, 1280}},
      {2 * quarter, {1280, 720}},       {3 * quarter, {720, 1280}},
      {quarter + 1e-12, {720, 1280}},   {0, {1280, 720}},
      {std::numbers::pi / 4, {1416, 1415}},  // x -509.1 … 905.1, y 0 … 1414.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radians);
    EXPECT_EQ(rotated_bounds({1280, 720}, c.radians), c.expected);
  }
}

TEST_F(CanvasTest, QuarterTurnIsExactWithTheTopLeftPixelAtTheTopRight) {
  const cv::Mat source = patterned(1280, 720);
  const auto result = turned(Image::from_bitmap(Bitmap::make(source)), quarter);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), geo::Size(720, 1280));
  const cv::Mat drawn = to_mat(*result, true);
  // After a quarter turn the marked corner pixel must be at row 0, column 719, as after a
  // clockwise rotation.
  EXPECT_EQ(drawn.at<cv::Vec4b>(0, 719), cv::Vec4b(255, 0, 255, 255));
  cv::Mat expected;
  cv::rotate(source, expected, cv::ROTATE_90_CLOCKWISE);
  // A maximum difference of 0 means every channel of every pixel matches, with no blending from
  // interpolation.
  EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0);
}

TEST_F(CanvasTest, ScaledDrawingFillsTheRectangle) {
  // A uniform 1000 x 500 image redrawn at 700 x 350 keeps its colour everywhere, edges included.
  const Image image = from_mat(cv::Mat(500, 1000, CV_8UC4, cv::Scalar(40, 80, 120, 255)));
  ImageContext context({700, 350});
  context.canvas()->draw(image, {0, 0, 700, 350});
  const cv::Mat drawn = to_mat(*context.image(), true);
  ASSERT_EQ(drawn.size(), cv::Size(700, 350));
  cv::Mat diff;
  cv::absdiff(drawn, cv::Scalar(40, 80, 120, 255), diff);
  // A tolerance of 1 allows for rounding while resampling.
  EXPECT_LE(cv::norm(diff, cv::NORM_INF), 1);
}

// At 45 degrees the square becomes a diamond, so the canvas corners stay fully transparent while
// the centre keeps the source colour.
TEST_F(CanvasTest, OddAngleLeavesCornersTransparent) {
  const Image image = from_mat(cv::Mat(40, 40, CV_8UC4, cv::Scalar(200, 10, 10, 255)));
  const auto result = turned(image, std::numbers::pi / 4);
  ASSERT_TRUE(result);
  const cv::Mat drawn = to_mat(*result, true);
  EXPECT_EQ(drawn.at<cv::Vec4b>(drawn.rows / 2, drawn.cols / 2), cv::Vec4b(200, 10, 10, 255));
  EXPECT_EQ(drawn.at<cv::Vec4b>(0, 0)[3], 0);
  EXPECT_EQ(drawn.at<cv::Vec4b>(drawn.rows - 1, drawn.cols - 1)[3], 0);
}

TEST_F(CanvasTest, DrawingFarOffTheCanvasLeavesItEmpty) {
  // 2^32 + 2 is 2 when cut to 32 bits: a picture there must not wrap back onto the canvas.
  const double far = 4'294'967'298.0;
  const Image image = from_mat(cv::Mat(4, 4, CV_8UC4, cv::Scalar(200, 10, 10, 255)));
  ImageContext context({8, 8});
  context.canvas()->draw(image, {far, 0, 4, 4});
  context.canvas()->draw(image, {0, far, 4, 4});
  context.canvas()->draw(image, {-far, -far, 4, 4});
  // countNonZero needs a single channel, so the four channels are spread out with reshape(1); any
  // nonzero byte would mean a picture landed on the canvas.
  EXPECT_EQ(cv::countNonZero(to_mat(*context.image(), true).reshape(1)), 0);
}

// A fully clear pixel leaves the blue behind it unchanged. Alpha 128 over opaque blue gives about
// 255 * 128 / 255 = 128 in channel 0 and 255 - 128 = 127 in channel 2, with alpha staying 255.
TEST_F(CanvasTest, SourceOverKeepsWhatIsBehindTranslucentPixels) {
  ImageContext context({1, 1});
  context.canvas()->draw(from_mat(cv::Mat(1, 1, CV_8UC4, cv::Scalar(0, 0, 255, 255))), {0, 0, 1, 1});
  context.canvas()->draw(from_mat(cv::Mat(1, 1, CV_8UC4, cv::Scalar(255, 0, 0, 0))), {0, 0, 1, 1});
  EXPECT_EQ(to_mat(*context.image(), true).at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));
  context.canvas()->draw(from_mat(cv::Mat(1, 1, CV_8UC4, cv::Scalar(255, 0, 0, 128))), {0, 0, 1, 1});
  const cv::Vec4b mixed = to_mat(*context.image(), true).at<cv::Vec4b>(0, 0);
  EXPECT_NEAR(mixed[0], 128, 1);
  EXPECT_NEAR(mixed[2], 127, 1);
  EXPECT_EQ(mixed[3], 255);
}

// Blending works per pixel: only the clear middle pixel keeps the blue behind it, and its
// neighbours become red.
TEST_F(CanvasTest, OneClearPixelAmongOpaqueOnesKeepsWhatIsBehindIt) {
  ImageContext context({3, 1});
  context.canvas()->draw(from_mat(cv::Mat(1, 3, CV_8UC4, cv::Scalar(0, 0, 255, 255))), {0, 0, 3, 1});
  cv::Mat red(1, 3, CV_8UC4, cv::Scalar(255, 0, 0, 255));
  red.at<cv::Vec4b>(0, 1) = {255, 0, 0, 0};
  context.canvas()->draw(from_mat(red), {0, 0, 3, 1});
  const cv::Mat drawn = to_mat(*context.image(), true);
  EXPECT_EQ(drawn.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(drawn.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(drawn.at<cv::Vec4b>(0, 2), cv::Vec4b(255, 0, 0, 255));
}

TEST_F(CanvasTest, BitmapCanvasIsYUpUntilFlipped) {
  // Rows of the image: red, green, blue. Bytes expected in the buffer's first and last rows.
  const Image image = [] {
    cv::Mat m(3, 4, CV_8UC4);
    m.row(0).setTo(cv::Scalar(255, 0, 0, 255));
    m.row(1).setTo(cv::Scalar(0, 255, 0, 255));
    m.row(2).setTo(cv::Scalar(0, 0, 255, 255));
    return from_mat(m);
  }();
  struct Case {
    PixelFormat format;
    bool flip;
    cv::Vec4b first_row, last_row;
  };
  // Unflipped, the buffer's first row holds the image's bottom row (blue), so the canvas's y runs
  // upward. Translating by the height 3 and scaling y by -1 puts red first. Each expected value is
  // red or blue in that format's byte order, for example red as 255, 255, 0, 0 in argb32.
  const Case cases[] = {
      {PixelFormat::argb32, true, {255, 255, 0, 0}, {255, 0, 0, 255}},
      {PixelFormat::argb32, false, {255, 0, 0, 255}, {255, 255, 0, 0}},
      {PixelFormat::bgra32, true, {0, 0, 255, 255}, {255, 0, 0, 255}},
      {PixelFormat::rgba32, true, {255, 0, 0, 255}, {0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<uint32_t>(c.format) << (c.flip ? " flipped" : ""));
    const auto buffer = PixelBuffer::create(4, 3, c.format);
    // The next test shows a canvas cannot be made over an unlocked buffer, so the buffer is locked
    // first and unlocked after its memory is read.
    ASSERT_TRUE(buffer->lock());
    {
      // The block ends the canvas and the pushed context before the buffer's memory is read.
      const auto canvas = BitmapCanvas::make(*buffer);
      ASSERT_TRUE(canvas);
      if (c.flip) {
        canvas->translate(0, 3);
        canvas->scale(1, -1);
      }
      const auto scope = ImageContext::push(*canvas);
      ImageContext::current()->draw(image, {0, 0, 4, 3});
    }
    const cv::Mat memory = buffer->plane_mat();
    EXPECT_EQ(memory.at<cv::Vec4b>(0, 3), c.first_row);
    EXPECT_EQ(memory.at<cv::Vec4b>(2, 0), c.last_row);
    buffer->unlock();
  }
}

// No canvas is made over an unlocked buffer, nor over a two-plane buffer even when it is locked.
TEST_F(CanvasTest, BitmapCanvasNeedsAnAddressableBuffer) {
  const auto buffer = PixelBuffer::create(4, 3, PixelFormat::argb32);
  EXPECT_FALSE(BitmapCanvas::make(*buffer));
  const auto planar = PixelBuffer::create(4, 4, PixelFormat::ycbcr420_bi_full);
  ASSERT_TRUE(planar->lock());
  EXPECT_FALSE(BitmapCanvas::make(*planar));
  planar->unlock();
}

// Making a context makes its canvas current, destroying the inner one brings back the outer one,
// and a new thread starts with none.
TEST_F(CanvasTest, CurrentContextsNestPerThread) {
  EXPECT_EQ(ImageContext::current(), nullptr);
  ImageContext outer({4, 4});
  {
    ImageContext inner({2, 2});
    EXPECT_EQ(ImageContext::current(), inner.canvas());
    std::thread([] { EXPECT_EQ(ImageContext::current(), nullptr); }).join();
  }
  EXPECT_EQ(ImageContext::current(), outer.canvas());
}

// A failed context has no canvas and no image and does not become current.
// fail_next_context_images(1) fails only the next image() call, so the second call succeeds.
TEST_F(CanvasTest, InjectedFailures) {
  sim::fail_next_image_contexts(1);
  {
    ImageContext failed({4, 4});
    EXPECT_EQ(failed.canvas(), nullptr);
    EXPECT_FALSE(failed.image());
    EXPECT_EQ(ImageContext::current(), nullptr);
  }
  sim::fail_next_context_images(1);
  ImageContext context({4, 4});
  ASSERT_TRUE(context.canvas());
  EXPECT_FALSE(context.image());
  EXPECT_TRUE(context.image());
}

// Zero, negative and NaN sizes give no canvas, and neither do sizes too large in one dimension
// (1e9) or in area (20000 x 20000). The fractional size below becomes 394 x 700.
TEST_F(CanvasTest, UnusableSizesGiveNoContext) {
  for (const geo::Size size : {geo::Size{0, 4}, geo::Size{4, -1}, geo::Size{std::nan(""), 4},
                               geo::Size{1e9, 4}, geo::Size{20000, 20000}}) {
    ImageContext context(size);
    EXPECT_EQ(context.canvas(), nullptr);
  }
  ImageContext fractional({393.75, 700.0000000001});
  ASSERT_TRUE(fractional.canvas());
  EXPECT_EQ(fractional.canvas()->width(), 394);
  EXPECT_EQ(fractional.canvas()->height(), 700);
}

// Four threads each turn the same image ten times at once. Each thread counts only into its own
// slot of exact, so the counts need no lock, and every one of the 40 results must be exact.
TEST_F(CanvasTest, ContextsOnSeveralThreadsAtOnce) {
  const Image image = from_mat(patterned(64, 32));
  std::vector<std::thread> threads;
  std::vector<int> exact(4, 0);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 10; ++n) {
        const auto result = turned(image, quarter);
        cv::Mat expected;
        cv::rotate(patterned(64, 32), expected, cv::ROTATE_90_CLOCKWISE);
        if (result && cv::norm(to_mat(*result, true), expected, cv::NORM_INF) == 0) ++exact[i];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(exact, std::vector<int>(4, 10));
}

}  // namespace
}  // namespace plat::gfx
