/*
 * Exercises the conversions between Image and cv::Mat, and decoding from bytes. from_mat accepts
 * one, three or four channels in the order given. to_mat returns one channel for grey and four
 * otherwise, with alpha forced to 255 unless the flag keeps it. Image::from_data decodes PNG or
 * JPEG bytes into red-first order and refuses anything else.
 */
#include <plat/gfx/opencv_bridge.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

namespace plat::gfx {
namespace {

TEST(OpenCvBridge, FromMatTakesGreyRgbAndRgba) {
  const Image grey = from_mat(cv::Mat(2, 3, CV_8UC1, cv::Scalar(7)));
  // Grey stays single-channel on the way back, so to_mat does not always widen to four channels.
  EXPECT_EQ(to_mat(grey).type(), CV_8UC1);
  EXPECT_EQ(grey.size(), geo::Size(3, 2));

  const Image rgb = from_mat(cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3)));
  // Three channels gain an opaque alpha of 255, and their order is kept as given.
  EXPECT_EQ(to_mat(rgb).at<cv::Vec4b>(1, 2), cv::Vec4b(1, 2, 3, 255));

  const Image rgba = from_mat(cv::Mat(2, 3, CV_8UC4, cv::Scalar(1, 2, 3, 40)));
  EXPECT_EQ(to_mat(rgba, true).at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 40));
  // Without the keep-alpha flag, the stored 40 reads back as 255.
  EXPECT_EQ(to_mat(rgba, false).at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 255));
  EXPECT_EQ(rgba.orientation(), Orientation::up);
  EXPECT_EQ(rgba.scale(), 1.0);
}

TEST(OpenCvBridge, ToMatIsAFreshCopyAtThePointSize) {
  const auto bitmap = Bitmap::make(cv::Mat(4, 6, CV_8UC4, cv::Scalar(5, 5, 5, 255)));
  cv::Mat m = to_mat(Image::from_bitmap(bitmap));
  // m is overwritten here, and the source bitmap must be unchanged afterwards, so to_mat has to
  // have copied.
  m.setTo(cv::Scalar::all(0));
  EXPECT_EQ(bitmap->pixels().at<cv::Vec4b>(0, 0), cv::Vec4b(5, 5, 5, 255));
  // At scale 2 the 6 x 4 pixel bitmap is 3 x 2 points, and to_mat returns that point size.
  EXPECT_EQ(to_mat(Image::from_bitmap(bitmap, 2.0)).size(), cv::Size(3, 2));
}

TEST(OpenCvBridge, FromDataDecodesPngAndJpegAndRejectsOtherBytes) {
  cv::Mat bgr(3, 5, CV_8UC3, cv::Scalar(255, 0, 0));  // pure blue in OpenCV's order
  for (const char* ext : {".png", ".jpg"}) {
    SCOPED_TRACE(ext);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(cv::imencode(ext, bgr, encoded));
    const auto image = Image::from_data(base::Data(encoded));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), geo::Size(5, 3));
    const cv::Vec4b p = to_mat(*image).at<cv::Vec4b>(1, 2);
    // JPEG is lossy, hence the margins. OpenCV's blue (255, 0, 0) decodes red first, so channel 0
    // is near 0 and channel 2 near 255.
    EXPECT_LE(p[0], 2);
    EXPECT_GE(p[2], 253);
    EXPECT_EQ(p[3], 255);
  }
  EXPECT_FALSE(Image::from_data(base::Data(std::vector<uint8_t>{1, 2, 3})));
  // Empty data is refused just like unrecognised bytes.
  EXPECT_FALSE(Image::from_data(base::Data()));
}

TEST(OpenCvBridge, FromDataKeepsPngAlpha) {
  std::vector<uint8_t> encoded;
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 128)), encoded));
  const auto image = Image::from_data(base::Data(encoded));
  ASSERT_TRUE(image);
  // OpenCV encoded B, G, R, A = (10, 20, 30, 128). Decoding gives R, G, B, A, so the colour bytes
  // reverse and the half alpha survives.
  EXPECT_EQ(to_mat(*image, true).at<cv::Vec4b>(0, 0), cv::Vec4b(30, 20, 10, 128));
}

}  // namespace
}  // namespace plat::gfx
