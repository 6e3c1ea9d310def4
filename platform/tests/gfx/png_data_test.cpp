#include <plat/gfx/png_data.h>

#include <gtest/gtest.h>

#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/upright_pixels.h>

namespace plat::gfx {
namespace {

// A 3 x 2 picture whose pixels all differ, with some transparency.
cv::Mat distinct_pixels() {
  cv::Mat rgba(2, 3, CV_8UC4);
  for (int y = 0; y < rgba.rows; ++y) {
    for (int x = 0; x < rgba.cols; ++x) {
      rgba.at<cv::Vec4b>(y, x) = cv::Vec4b(40 * x, 90 * y, 200, x == 2 ? 128 : 255);
    }
  }
  return rgba;
}

TEST(PngData, DecodesBackToTheUprightPixels) {
  const cv::Mat stored = distinct_pixels();
  for (Orientation orientation : all_orientations) {
    SCOPED_TRACE(static_cast<int>(orientation));
    const Image image = Image::from_bitmap(Bitmap::make(stored.clone()), 1.0, orientation);
    auto png = png_data(image);
    ASSERT_TRUE(png) << png.error().description;
    const auto decoded = Image::from_data(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), image.size());
    const cv::Mat expected = upright_pixels(stored, orientation);
    EXPECT_EQ(cv::norm(to_mat(*decoded, true), expected, cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace plat::gfx
