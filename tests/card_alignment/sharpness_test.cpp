// The spectral and Laplacian sharpness measures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/gfx/sim.h>
#include <plat/log/log.h>

#include <molk_zuzo/card_alignment/opencv_wrapper.h>

#include "card_alignment/laplacian_sharpness.h"
#include "card_alignment/spectral_sharpness.h"
#include "synthetic_card.h"

namespace molk_zuzo {
namespace {

using plat::gfx::Image;

// Fine random texture over coarse blocks, opaque RGBA.
cv::Mat textured(cv::Size size) {
  // Fills a grey image with uniform noise in [0, 256) from a fixed seed, so every run draws the
  // same pixels, then halves every other 16 x 16 block in a checkerboard; the result has fine
  // detail everywhere over coarse steps of brightness.
  cv::Mat grey(size, CV_8UC1);
  cv::RNG rng(20240611);
  rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
  for (int y = 0; y < size.height; y += 16) {
    for (int x = 0; x < size.width; x += 16) {
      // Intersecting with the image rectangle clips the blocks at the right and bottom edges when
      // a side is not a multiple of 16; for width 119, the last block is 7 wide.
      cv::Mat block = grey(cv::Rect(x, y, 16, 16) & cv::Rect(cv::Point(0, 0), size));
      // The parity of (x + y) / 16 picks the checkerboard: the blocks at (0, 0) and (16, 16) are
      // halved, while those at (16, 0) and (0, 16) keep their noise.
      if (((x + y) / 16) % 2 == 0) block /= 2;
    }
  }
  cv::Mat rgba;
  // The grey values go into all three colour channels with an opaque alpha, so the measures get
  // the four-channel layout the wrapped images use.
  cv::cvtColor(grey, rgba, cv::COLOR_GRAY2RGBA);
  return rgba;
}

cv::Mat blurred(const cv::Mat& image) {
  cv::Mat out;
  // A zero kernel size lets OpenCV derive the kernel from sigma 4; this removes the fine noise and
  // keeps the coarse blocks.
  cv::GaussianBlur(image, out, cv::Size(0, 0), 4.0);
  return out;
}

// Formats the value with "%f" (six decimals), the form in which the wrapper's log lines are
// compared below.
std::string formatted(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

TEST(SpectralSharpnessTest, SharpTextureIsSharpAndItsBlurredCopyBlurred) {
  const cv::Mat sharp = textured({320, 240});
  const auto sharp_value = card_alignment::spectral_sharpness(sharp);
  const auto blurred_value = card_alignment::spectral_sharpness(blurred(sharp));
  ASSERT_TRUE(sharp_value && blurred_value);

  // The capture starts after the two measures are taken, so it records only the wrapper's lines,
  // one per call, in call order.
  plat::log::sim::Capture capture;
  EXPECT_FALSE(OpenCVWrapper::is_blurred_image_new(testing::image_of(sharp), 10));
  EXPECT_TRUE(OpenCVWrapper::is_blurred_image_new(testing::image_of(blurred(sharp)), 10));
  EXPECT_EQ(capture.system_lines(),
            (std::vector<std::string>{formatted(*sharp_value), formatted(*blurred_value)}));
}

// A threshold equal to the measure counts as blurred, and one a single step below does not, so the
// wrapper treats a measure at or under the threshold as blurred.
TEST(SpectralSharpnessTest, ThresholdEqualToTheMeasureIsBlurred) {
  const cv::Mat image = blurred(textured({200, 160}));
  const double value = *card_alignment::spectral_sharpness(image);
  EXPECT_TRUE(OpenCVWrapper::is_blurred_image_new(testing::image_of(image), value));
  EXPECT_FALSE(OpenCVWrapper::is_blurred_image_new(
      testing::image_of(image), std::nextafter(value, -std::numeric_limits<double>::infinity())));
}

// A single colour has no fine detail at either threshold, and the wrapper reports it blurred
// without logging a measure.
TEST(SpectralSharpnessTest, ImageWithoutFineDetailIsBlurredWithoutALogLine) {
  const std::vector<cv::Scalar> colours{cv::Scalar(0, 0, 0, 255), cv::Scalar(90, 160, 30, 255)};
  for (const auto& colour : colours) {
    const Image image = testing::image_of(cv::Mat(240, 320, CV_8UC4, colour));
    plat::log::sim::Capture capture;
    EXPECT_TRUE(OpenCVWrapper::is_blurred_image_new(image, 10)) << colour;
    EXPECT_TRUE(OpenCVWrapper::is_blurred_image_new(image, 4)) << colour;
    EXPECT_TRUE(capture.system_lines().empty()) << colour;
  }
}

// The high-pass image as first written: the spectrum centred by swapping its quadrants, the
// block around the centre zeroed, the quadrants swapped back. The measure must match it bit for
// bit at every size, odd and even, smaller and larger than the block.
cv::Mat high_pass_by_centring(const cv::Mat& grey) {
  // These are floor halves, so for odd sizes the four quadrants cover only 2cx x 2cy and the last
  // row and column stay in place; a side of 1 makes cx or cy zero and skips the swap.
  const int cx = grey.cols / 2;
  const int cy = grey.rows / 2;
  auto swap_quadrants = [&](cv::Mat& spectrum) {
    if (cx == 0 || cy == 0) return;
    cv::Mat q0(spectrum, cv::Rect(0, 0, cx, cy)), q1(spectrum, cv::Rect(cx, 0, cx, cy));
    cv::Mat q2(spectrum, cv::Rect(0, cy, cx, cy)), q3(spectrum, cv::Rect(cx, cy, cx, cy));
    cv::Mat temporary;
    q0.copyTo(temporary);
    q3.copyTo(q0);
    temporary.copyTo(q3);
    q1.copyTo(temporary);
    q2.copyTo(q1);
    temporary.copyTo(q2);
  };
  cv::Mat values;
  grey.convertTo(values, CV_32F);
  cv::Mat spectrum;
  // DFT_SCALE divides by the pixel count in the forward transform, so the unscaled inverse returns
  // values on the scale of the input.
  cv::dft(values, spectrum, cv::DFT_COMPLEX_OUTPUT | cv::DFT_SCALE);
  swap_quadrants(spectrum);
  // For 1280 x 720 the zeroed block is (580, 300, 120, 120); for 1 x 1 it is (-60, -60, 120, 120)
  // clipped to the single coefficient, which leaves nothing.
  spectrum(cv::Rect(cx - 60, cy - 60, 120, 120) & cv::Rect(0, 0, spectrum.cols, spectrum.rows))
      .setTo(0);
  swap_quadrants(spectrum);
  cv::Mat detail;
  // DFT_REAL_OUTPUT keeps only the real part of the inverse, and cv::abs then takes the magnitude
  // of each pixel.
  cv::dft(spectrum, detail, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT);
  return cv::abs(detail);
}

TEST(SpectralSharpnessTest, HighPassMatchesTheCentredSpectrumBitForBit) {
  // The sizes cover sides of one pixel, odd and even sides, sides just under, at and over the 120
  // block, and each shape also turned on its side.
  const cv::Size sizes[] = {{1, 1},     {2, 3},     {1, 400},   {400, 1},   {119, 121},
                            {121, 119}, {120, 120}, {121, 121}, {131, 250}, {250, 131},
                            {300, 60},  {119, 301}, {301, 119}, {641, 359}, {1280, 720}};
  for (const cv::Size size : sizes) {
    const cv::Mat grey = card_alignment::grey_image(textured(size));
    const cv::Mat expected = high_pass_by_centring(grey);
    const cv::Mat actual = card_alignment::high_pass_magnitudes(grey);
    ASSERT_EQ(actual.size(), expected.size()) << size;
    // memcmp compares raw bytes, so even a difference in the last bit of one float fails the test.
    EXPECT_EQ(std::memcmp(actual.data, expected.data, expected.total() * expected.elemSize()), 0)
        << size;
  }
}

// The sample pictures of the OpenCV documentation package, where installed: real photographs and
// drawings of many sizes, odd and even; those larger than a 1920 x 1080 frame are left out.
std::vector<std::filesystem::path> sample_pictures() {
  // When this folder is absent the list is empty, and the test that uses it is skipped.
  const std::filesystem::path folder = "/usr/share/doc/opencv-doc/examples/data";
  std::vector<std::filesystem::path> pictures;
  if (!std::filesystem::is_directory(folder)) return pictures;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto extension = entry.path().extension();
    if (extension == ".jpg" || extension == ".png") pictures.push_back(entry.path());
  }
  // Sorting gives a fixed order, because directory_iterator visits entries in no specified order.
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

TEST(SpectralSharpnessTest, SamplePicturesMeasureAsTheCentredSpectrumBitForBit) {
  const auto pictures = sample_pictures();
  if (pictures.empty()) GTEST_SKIP() << "no OpenCV sample pictures installed";
  for (const auto& path : pictures) {
    const cv::Mat bgr = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << path;
    // The limit counts pixels, so a narrow picture is kept if its area fits a 1920 x 1080 frame.
    if (bgr.total() > 1920 * 1080) continue;
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    const cv::Mat expected = high_pass_by_centring(card_alignment::grey_image(rgba));
    const auto value = card_alignment::spectral_sharpness(rgba);
    // Both sides are optionals, so a picture for which neither gives a value also passes.
    EXPECT_EQ(value, card_alignment::mean_log_magnitude(expected)) << path;
  }
}

// With the 120 block: 120 x 120 gives (0, 0, 120, 120), which zeroes everything; 121 x 121 gives
// the same rectangle and leaves the last row and column; 130 x 120 gives (5, 0, 120, 120) and
// leaves columns 0 to 4 and 125 to 129.
TEST(SpectralSharpnessTest, ImagesOfAnySizeAreMeasuredWithoutFailing) {
  struct Case {
    cv::Size size;
    bool no_fine_detail;  // nothing outside the zeroed low frequencies reaches the inverse
  };
  const std::vector<Case> cases{
      {{1, 1}, true},     {{2, 3}, true},      {{119, 119}, true},  {{120, 120}, true},
      {{60, 300}, false}, {{300, 60}, false},  {{1, 400}, false},   {{400, 1}, false},
      {{130, 120}, false}, {{121, 121}, false},
  };
  for (const auto& c : cases) {
    const cv::Mat image = textured(c.size);
    plat::log::sim::Capture capture;
    const bool result = OpenCVWrapper::is_blurred_image_new(testing::image_of(image), 10);
    if (c.no_fine_detail) {
      EXPECT_TRUE(result) << c.size;
      EXPECT_TRUE(capture.system_lines().empty()) << c.size;
    } else {
      // For images with detail, only the single log line is checked, not the blurred result.
      EXPECT_EQ(capture.system_lines().size(), 1u) << c.size;
    }
  }
}

// The RGBA, RGB and single-channel versions of one picture must give equal measures and the same
// log line.
TEST(SpectralSharpnessTest, GreyAndColourImagesOfOneContentMeasureTheSame) {
  const cv::Mat rgba = textured({200, 150});
  cv::Mat grey;
  cv::Mat rgb;
  cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  const auto expected = card_alignment::spectral_sharpness(rgba);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(card_alignment::spectral_sharpness(rgb), expected);
  EXPECT_EQ(card_alignment::spectral_sharpness(grey), expected);

  plat::log::sim::Capture capture;
  EXPECT_FALSE(OpenCVWrapper::is_blurred_image_new(testing::image_of(grey), 10));
  EXPECT_EQ(capture.system_lines(), std::vector<std::string>{formatted(*expected)});
}

// Three ones give ln 1 = 0, so the mean of 20 ln m over four values comes from the zero alone.
TEST(SpectralSharpnessTest, ZeroMagnitudeCountsWithOpenCvsLogarithmOfZero) {
  // OpenCV 4.6 gives ln 0 as about -88.03 (the logarithm of the smallest normal float), not
  // -infinity: one zero among ones lowers the mean by 20 * 88.03 / 4.
  const cv::Mat magnitudes = (cv::Mat_<float>(1, 4) << 0.0f, 1.0f, 1.0f, 1.0f);
  const auto value = card_alignment::mean_log_magnitude(magnitudes);
  ASSERT_TRUE(value.has_value());
  EXPECT_NEAR(*value, 20 * -88.0296936 / 4, 1e-3);
  // An all-zero input has no value, which is how flat images come out blurred without a log line.
  EXPECT_FALSE(card_alignment::mean_log_magnitude(cv::Mat::zeros(2, 2, CV_32F)).has_value());
}

// Landscape and square inputs are scaled to a width of 700, keeping the ratio and allowing
// fractional heights (720 * 700 / 1280 = 393.75), while a portrait input is kept as it is.
TEST(LaplacianSharpnessTest, RedrawSizeKeepsTheProportions) {
  struct Case {
    plat::geo::Size input;
    plat::geo::Size expected;
  };
  const std::vector<Case> cases{
      {{1000, 500}, {700, 350}}, {{500, 1000}, {500, 1000}}, {{600, 600}, {700, 700}},
      {{1280, 720}, {700, 393.75}}};
  for (const auto& c : cases) {
    EXPECT_EQ(card_alignment::laplacian_measure_size(c.input), c.expected) << c.input.width;
  }
}

TEST(LaplacianSharpnessTest, GreyConversionWeighsRedAndBlueSwapped) {
  // The grey conversion takes the first channel (red here) with the blue weight, 23 of 200,
  // and the third (blue) with the red weight, 60 of 200.
  auto stripes = [](const cv::Scalar& colour) {
    cv::Mat image(64, 64, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // Even columns get the colour and odd ones stay black, so the Laplacian responds at every
    // column and its variance grows with the square of the grey contrast.
    for (int x = 0; x < image.cols; x += 2) image.col(x).setTo(colour);
    return image;
  };
  const double red = card_alignment::laplacian_variance(stripes({200, 0, 0, 255}));
  const double blue = card_alignment::laplacian_variance(stripes({0, 0, 200, 255}));
  // Variance grows with the square of the grey weight, so the ratio is (23 / 60)^2, about 0.147.
  EXPECT_NEAR(red / blue, (23.0 / 60) * (23.0 / 60), 1e-9);
}

TEST(LaplacianSharpnessTest, SharpTextureIsSharpAndUniformImageBlurred) {
  EXPECT_FALSE(OpenCVWrapper::is_blurred_image(testing::image_of(textured({900, 600})), 10));
  const Image uniform = testing::image_of(cv::Mat(600, 900, CV_8UC4, cv::Scalar(80, 80, 80, 255)));
  EXPECT_TRUE(OpenCVWrapper::is_blurred_image(uniform, 10));
}

TEST(LaplacianSharpnessTest, RedrawWithoutAContextGivesNoImage) {
  const Image image = testing::image_of(textured({900, 600}));
  const auto redrawn = OpenCVWrapper::image_with_image(image, {700, 350});
  ASSERT_TRUE(redrawn.has_value());
  EXPECT_EQ(redrawn->size(), (plat::geo::Size{700, 350}));

  // Only the next image context fails, so each call that should fail needs its own request; a
  // failed redraw gives no image, and is_blurred_image then reports blurred.
  plat::gfx::sim::fail_next_image_contexts(1);
  EXPECT_FALSE(OpenCVWrapper::image_with_image(image, {700, 350}).has_value());
  plat::gfx::sim::fail_next_image_contexts(1);
  EXPECT_TRUE(OpenCVWrapper::is_blurred_image(image, 10));
}

}  // namespace
}  // namespace molk_zuzo
