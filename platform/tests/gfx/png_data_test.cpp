/*
 * Checks png_data, which encodes an Image as PNG bytes. For upright images the output must match
 * OpenCV's own encoder byte for byte. For every orientation the bytes must decode back to the
 * upright pixels. Images hold grey or R, G, B, A pixels, while OpenCV encodes B, G, R, A, so
 * four-channel cases are reordered before the expected bytes are made.
 */
#include <plat/gfx/png_data.h>

#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/upright_pixels.h>
#include <plat/testing/picture_bytes.h>

namespace plat::gfx {
namespace {

using plat::testing::varied_pixels;

// A 3 x 2 picture whose pixels all differ, with some transparency.
cv::Mat distinct_pixels() {
  cv::Mat rgba(2, 3, CV_8UC4);
  for (int y = 0; y < rgba.rows; ++y) {
    for (int x = 0; x < rgba.cols; ++x) {
      // Red steps by 40 across and green by 90 down, with blue fixed at 200. Column 2 is half
      // transparent.
      rgba.at<cv::Vec4b>(y, x) = cv::Vec4b(40 * x, 90 * y, 200, x == 2 ? 128 : 255);
    }
  }
  return rgba;
}

cv::Mat bgra_of(const cv::Mat& rgba) {
  cv::Mat bgra;
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  return bgra;
}

TEST(PngData, WritesTheBytesOpenCvWrites) {
  struct Case {
    const char* name;
    cv::Mat pixels;  // grey, or R, G, B, A
  };
  cv::Mat gradient(48, 64, CV_8UC4);
  for (int y = 0; y < gradient.rows; ++y) {
    for (int x = 0; x < gradient.cols; ++x) {
      // A smooth gradient whose alpha falls by one per column.
      gradient.at<cv::Vec4b>(y, x) = cv::Vec4b(x * 4, y * 5, 90, 255 - x);
    }
  }
  // Sizes run from a single pixel to a 331-pixel-wide strip, in both grey and four channels.
  const Case cases[] = {
      {"grey 1 x 1", cv::Mat(1, 1, CV_8UC1, cv::Scalar(77))},
      {"grey 7 x 5", varied_pixels(7, 5, CV_8UC1)},
      {"colour 1 x 1", cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4))},
      {"colour 13 x 3", varied_pixels(13, 3, CV_8UC4)},
      {"colour 64 x 48, smooth", gradient},
      {"colour 331 x 17", varied_pixels(331, 17, CV_8UC4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat opencv_order = c.pixels;
    // Only four-channel input needs reordering. Grey goes to the encoder unchanged.
    if (c.pixels.channels() == 4) opencv_order = bgra_of(c.pixels);
    std::vector<uint8_t> expected;
    ASSERT_TRUE(cv::imencode(".png", opencv_order, expected));
    // Twice from one image: encoding leaves its pixels as they were.
    const Image image = Image::from_bitmap(Bitmap::make(c.pixels.clone()));
    for (int round = 0; round < 2; ++round) {
      const auto png = png_data(image);
      ASSERT_TRUE(png) << png.error().description;
      EXPECT_EQ(std::vector<uint8_t>(png->data(), png->data() + png->size()), expected);
    }
  }
}

TEST(PngData, DecodesBackToTheUprightPixels) {
  const cv::Mat stored = distinct_pixels();
  for (Orientation orientation : all_orientations) {
    SCOPED_TRACE(static_cast<int>(orientation));
    const Image image = Image::from_bitmap(Bitmap::make(stored.clone()), 1.0, orientation);
    auto png = png_data(image);
    ASSERT_TRUE(png) << png.error().description;
    // The PNG goes back through Image::from_data, which yields red-first pixels comparable with
    // the stored matrix.
    const auto decoded = Image::from_data(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), image.size());
    // upright_pixels turns the stored matrix as the orientation says, giving what the PNG must
    // hold.
    const cv::Mat expected = upright_pixels(stored, orientation);
    // NORM_INF is the largest single-channel difference, so 0 means every pixel matches exactly,
    // alpha included.
    EXPECT_EQ(cv::norm(to_mat(*decoded, true), expected, cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace plat::gfx
