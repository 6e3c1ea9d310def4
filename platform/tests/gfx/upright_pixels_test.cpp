/*
 * Checks upright_pixels, which rewrites a stored matrix so its pixels stand as an orientation
 * says, against upright_size and upright_transform for all eight orientations. Random contents
 * make any misplaced pixel show. The cases cover odd sides, a sub-matrix of a wider one, one and
 * three channels, and a single pixel. Separate checks cover the shortcuts for up and for an empty
 * matrix.
 */
#include <plat/gfx/upright_pixels.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <opencv2/core.hpp>

namespace plat::gfx {
namespace {

// Every pixel of `src` must sit in `turned` where upright_transform sends its centre.
void expect_each_pixel_where_the_transform_says(const cv::Mat& src, const cv::Mat& turned,
                                                Orientation o) {
  const geo::Size stored{double(src.cols), double(src.rows)};
  const geo::Size upright = upright_size(stored, o);
  // The result must have the upright size and the source's element type.
  ASSERT_EQ(turned.cols, int(upright.width));
  ASSERT_EQ(turned.rows, int(upright.height));
  ASSERT_EQ(turned.type(), src.type());
  const geo::Transform t = upright_transform(stored, o);
  // Comparing raw bytes of elemSize lets one check serve one, three or four channels.
  const size_t pixel = src.elemSize();
  int misplaced = 0;
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      const geo::Point p = t.apply({x + 0.5, y + 0.5});
      // Counting misplaced pixels gives one failure per case instead of one per pixel.
      if (std::memcmp(turned.ptr(int(p.y), int(p.x)), src.ptr(y, x), pixel) != 0) ++misplaced;
    }
  }
  EXPECT_EQ(misplaced, 0);
}

TEST(UprightPixels, EveryPixelLandsWhereTheTransformSaysForAllEight) {
  cv::Mat frame(61, 97, CV_8UC4);
  cv::randu(frame, 0, 256);
  struct Case {
    const char* what;
    cv::Mat src;
  } cases[] = {
      {"rgba, odd sides", frame},
      {"part of a wider matrix", frame(cv::Rect(3, 5, 40, 31))},
      {"grey", [] { cv::Mat m(33, 18, CV_8UC1); cv::randu(m, 0, 256); return m; }()},
      {"bgr", [] { cv::Mat m(24, 50, CV_8UC3); cv::randu(m, 0, 256); return m; }()},
      {"one pixel", cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4))},
  };
  for (const Case& c : cases) {
    for (Orientation o : all_orientations) {
      SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(int(o)));
      expect_each_pixel_where_the_transform_says(c.src, upright_pixels(c.src, o), o);
    }
  }
}

TEST(UprightPixels, UpAndEmptyShareTheSource) {
  const cv::Mat src(4, 6, CV_8UC4, cv::Scalar::all(7));
  // For up no copy is made: the result shares the source's data.
  EXPECT_EQ(upright_pixels(src, Orientation::up).data, src.data);
  // An empty matrix stays empty whatever the orientation.
  EXPECT_TRUE(upright_pixels(cv::Mat(), Orientation::right).empty());
}

}  // namespace
}  // namespace plat::gfx
