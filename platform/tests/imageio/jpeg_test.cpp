/*
 * Checks that jpeg_data turns a gfx::Image into JPEG bytes at a quality from 0 to 1, and that
 * jpeg_data_with_metadata writes an EXIF segment built from a dictionary keyed under key::tiff.
 * The helpers build RGBA pictures with four flat colour quadrants, decode results back through
 * gfx::Image, measure the largest channel error away from the quadrant seams, and read IFD 0 tags
 * with libexif. The tests compare bytes with OpenCV's own encoder, check decoded pixels for plain,
 * oriented and render-backed images, and drive the sim failure hooks. The fixture resets sim after
 * each test so an injected failure that was not used up cannot reach the next test.
 */
#include <plat/imageio/jpeg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <libexif/exif-data.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/render_image.h>
#include <plat/gfx/upright_pixels.h>
#include <plat/imageio/property_keys.h>
#include <plat/imageio/sim.h>
#include <plat/testing/picture_bytes.h>

namespace plat::imageio {
namespace {

// Four flat quadrants (red, green, blue, white), RGBA: large enough areas for JPEG to keep.
cv::Mat quadrants(int width, int height) {
  // The fill is white, so the bottom-right quadrant, which is never set, stays white. The Scalar
  // channels are taken in R, G, B, A order because callers treat the matrix as RGBA.
  cv::Mat pixels(height, width, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  pixels(cv::Rect(0, 0, width / 2, height / 2)).setTo(cv::Scalar(230, 20, 20, 255));
  // The right and bottom parts use width - width / 2 so that odd sizes still cover the last column
  // or row. For example, width 17 gives a left part of 8 columns and a right part of 9.
  pixels(cv::Rect(width / 2, 0, width - width / 2, height / 2)).setTo(cv::Scalar(20, 230, 20, 255));
  pixels(cv::Rect(0, height / 2, width / 2, height - height / 2))
      .setTo(cv::Scalar(20, 20, 230, 255));
  return pixels;
}

gfx::Image image_of(const cv::Mat& rgba, gfx::Orientation orientation = gfx::Orientation::up) {
  // clone gives the bitmap its own deep copy of the pixels, so later writes to rgba do not reach
  // the image. The 1.0 is the scale.
  return gfx::Image::from_bitmap(gfx::Bitmap::make(rgba.clone()), 1.0, orientation);
}

cv::Mat decoded(const base::Data& jpeg) {
  const auto image = gfx::Image::from_data(jpeg);
  // This is EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
  // that return void. On failure the empty Mat that comes back then fails the size check in
  // largest_difference_inside_quadrants.
  EXPECT_TRUE(image.has_value());
  return image ? gfx::to_mat(*image) : cv::Mat();
}

// Largest difference of any channel between two RGBA matrices, away from the quadrant edges
// (where JPEG blurs the colour changes).
double largest_difference_inside_quadrants(const cv::Mat& a, const cv::Mat& b) {
  EXPECT_EQ(a.size(), b.size());
  // Infinity makes every EXPECT_LE bound in the callers fail, so a size mismatch cannot pass.
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  // This blanks a band of 2 × margin around each seam. For 96 columns, colRange(42, 54) zeroes
  // columns 42 to 53, because the end is exclusive.
  const int margin = 6;
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  difference.colRange(a.cols / 2 - margin, a.cols / 2 + margin).setTo(0);
  difference.rowRange(a.rows / 2 - margin, a.rows / 2 + margin).setTo(0);
  // NORM_INF is the largest absolute element over all channels and pixels, which gives one
  // worst-case channel error.
  return cv::norm(difference, cv::NORM_INF);
}

std::string exif_text(const base::Data& jpeg, ExifTag tag) {
  // exif_data_unref is the deleter, so the parsed EXIF is released on every return path.
  std::unique_ptr<ExifData, void (*)(ExifData*)> exif(
      exif_data_new_from_data(jpeg.data(), static_cast<unsigned int>(jpeg.size())),
      exif_data_unref);
  // The sentinel strings let the tests tell "no EXIF at all" apart from "tag absent" in one
  // EXPECT_EQ.
  if (!exif) return "<no EXIF>";
  // Only IFD 0 is searched, which is where the TIFF-level tags such as Software, Artist and
  // DateTime are looked up.
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], tag);
  if (!entry) return "<missing>";
  // EXIF ASCII values carry a terminating NUL byte, and size - 1 leaves it out of the string.
  return std::string(reinterpret_cast<const char*>(entry->data), entry->size - 1);
}

// Counts how many EXIF headers (the letters Exif followed by two zero bytes) appear anywhere in
// the stream.
int exif_segments(const base::Data& jpeg) {
  const std::string_view bytes = jpeg.as_chars();
  int count = 0;
  // The explicit length 6 is needed because the literal's embedded zero bytes would otherwise end
  // the pattern after four characters. Each new search starts one byte past the last match.
  for (size_t at = bytes.find("Exif\0\0", 0, 6); at != std::string_view::npos;
       at = bytes.find("Exif\0\0", at + 1, 6))
    ++count;
  return count;
}

// Wraps the entries in a one-key dictionary under key::tiff, which is the shape
// jpeg_data_with_metadata is given in these tests.
base::Dict tiff(base::Dict entries) { return {{std::string(key::tiff), std::move(entries)}}; }

class JpegTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
};

TEST_F(JpegTest, WritesTheBytesOpenCvWrites) {
  struct Case {
    const char* name;
    cv::Mat pixels;  // grey, or R, G, B, A
  };
  const Case cases[] = {
      {"colour 1 x 1", cv::Mat(1, 1, CV_8UC4, cv::Scalar(200, 30, 60, 255))},
      {"colour 17 x 9", plat::testing::varied_pixels(17, 9, CV_8UC4)},
      {"colour 64 x 48", quadrants(64, 48)},
      {"grey 1 x 1", cv::Mat(1, 1, CV_8UC1, cv::Scalar(77))},
      {"grey 3 x 31", plat::testing::varied_pixels(3, 31, CV_8UC1)},
  };
  for (const Case& c : cases) {
    for (double quality : {0.0, 0.01, 0.5, 0.77, 0.9, 1.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(quality));
      cv::Mat opencv_order = c.pixels;
      // OpenCV writes BGR, so colour cases are reordered and their alpha is dropped. Grey cases
      // stay single-channel.
      if (c.pixels.channels() == 4) cv::cvtColor(c.pixels, opencv_order, cv::COLOR_RGBA2BGR);
      std::vector<uint8_t> expected;
      // The quality maps to libjpeg's 0 to 100 scale by rounding: 0.77 becomes 77, 0.01 becomes 1,
      // and 0.0 becomes 0.
      const int libjpeg_quality = static_cast<int>(std::lround(quality * 100));
      ASSERT_TRUE(cv::imencode(".jpg", opencv_order, expected,
                               {cv::IMWRITE_JPEG_QUALITY, libjpeg_quality}));
      const auto jpeg = jpeg_data(image_of(c.pixels), quality);
      ASSERT_TRUE(jpeg) << jpeg.error().description;
      // The whole byte vector must match, so headers, tables and entropy-coded data must all equal
      // OpenCV's output.
      EXPECT_EQ(std::vector<uint8_t>(jpeg->data(), jpeg->data() + jpeg->size()), expected);
    }
  }
}

TEST_F(JpegTest, EncodedImageDecodesToItsPixels) {
  const cv::Mat pixels = quadrants(96, 64);
  const auto jpeg = jpeg_data(image_of(pixels), 1.0);
  ASSERT_TRUE(jpeg.ok());
  EXPECT_LE(largest_difference_inside_quadrants(decoded(*jpeg), pixels), 4);
}

TEST_F(JpegTest, LowerQualityGivesFewerBytesAndAFaithfulPicture) {
  cv::Mat pixels = quadrants(96, 64);
  // Gaussian noise with mean 128 and spread 30 overwrites the quadrants. Noise compresses poorly,
  // so a drop in quality shows up clearly in the byte count.
  cv::randn(pixels, cv::Scalar::all(128), cv::Scalar::all(30));
  pixels.reshape(1).col(3).setTo(255);
  const auto best = jpeg_data(image_of(pixels), 1.0);
  const auto half = jpeg_data(image_of(pixels), 0.5);
  // A quality of 7.0 is expected to give exactly the same bytes as 1.0, as the EXPECT_EQ below
  // checks.
  const auto beyond = jpeg_data(image_of(pixels), 7.0);
  ASSERT_TRUE(best.ok() && half.ok() && beyond.ok());
  EXPECT_LT(half->size(), best->size());
  EXPECT_EQ(*beyond, *best);
  const cv::Mat flat = quadrants(96, 64);
  const auto flat_half = jpeg_data(image_of(flat), 0.5);
  ASSERT_TRUE(flat_half.ok());
  // The flat picture is used for the pixel check because noise would hide the error bound. At half
  // quality the bound is looser, 16 rather than 4.
  EXPECT_LE(largest_difference_inside_quadrants(decoded(*flat_half), flat), 16);
}

TEST_F(JpegTest, OrientationIsAppliedToThePixels) {
  const cv::Mat pixels = quadrants(96, 64);
  for (const gfx::Orientation orientation : gfx::all_orientations) {
    SCOPED_TRACE(static_cast<int>(orientation));
    const auto jpeg = jpeg_data(image_of(pixels, orientation), 1.0);
    ASSERT_TRUE(jpeg.ok());
    // The expected pixels are the upright form of the input, so every orientation must be applied
    // to the pixels before encoding.
    EXPECT_LE(largest_difference_inside_quadrants(decoded(*jpeg),
                                                  gfx::upright_pixels(pixels, orientation)),
              4);
  }
}

TEST_F(JpegTest, RenderBackedImageIsRenderedFirst) {
  const cv::Mat rgba = quadrants(64, 48);
  cv::Mat bgra;
  // The pixel buffer is filled in BGRA order, while the comparison below uses the original RGBA.
  // This checks that the render-backed path restores channel order.
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  const auto buffer = gfx::PixelBuffer::from_mat(bgra, gfx::PixelFormat::bgra32);
  const auto image = gfx::Image::from_render_image(gfx::RenderImage::from_pixel_buffer(buffer));
  const auto jpeg = jpeg_data(image, 1.0);
  ASSERT_TRUE(jpeg.ok());
  EXPECT_LE(largest_difference_inside_quadrants(decoded(*jpeg), rgba), 4);
}

TEST_F(JpegTest, EncodingFailsForNotANumberAndOnAnInjectedFailure) {
  const gfx::Image image = image_of(quadrants(32, 32));
  EXPECT_FALSE(jpeg_data(image, std::nan("")).ok());
  // Exactly one encode is made to fail. The call after it must succeed again.
  sim::fail_next_jpeg_encodes(1);
  EXPECT_FALSE(jpeg_data(image, 1.0).ok());
  EXPECT_TRUE(jpeg_data(image, 1.0).ok());
}

TEST_F(JpegTest, MetadataIsWrittenAsExifTagsAndThePictureIsKept) {
  const auto jpeg = jpeg_data(image_of(quadrants(64, 48)), 0.9);
  ASSERT_TRUE(jpeg.ok());
  // Model is not one of the key::tiff constants used here, and the test expects it to be left out
  // of the EXIF data.
  const auto tagged = jpeg_data_with_metadata(
      *jpeg, tiff({{std::string(key::tiff_software), "CaptureEngine"},
                   {std::string(key::tiff_artist), "https://example.org"},
                   {std::string(key::tiff_date_time), "2026-12-14T03:00:00.000Z"},
                   {"Model", "dropped"}}));
  ASSERT_TRUE(tagged.ok());
  EXPECT_EQ(exif_text(*tagged, EXIF_TAG_SOFTWARE), "CaptureEngine");
  EXPECT_EQ(exif_text(*tagged, EXIF_TAG_ARTIST), "https://example.org");
  EXPECT_EQ(exif_text(*tagged, EXIF_TAG_DATE_TIME), "2026-12-14T03:00:00.000Z");
  EXPECT_EQ(exif_text(*tagged, EXIF_TAG_MODEL), "<missing>");
  // A zero difference between the two decodes shows that adding metadata leaves the compressed
  // picture untouched.
  EXPECT_EQ(cv::norm(decoded(*tagged), decoded(*jpeg), cv::NORM_INF), 0);
}

TEST_F(JpegTest, NewMetadataReplacesAnEarlierExifSegment) {
  const auto jpeg = jpeg_data(image_of(quadrants(32, 32)), 0.9);
  ASSERT_TRUE(jpeg.ok());
  const auto first = jpeg_data_with_metadata(
      *jpeg, tiff({{std::string(key::tiff_software), "first"},
                   {std::string(key::tiff_artist), "kept only in the first"}}));
  ASSERT_TRUE(first.ok());
  const auto second = jpeg_data_with_metadata(
      *first, tiff({{std::string(key::tiff_software), "second"},
                    {std::string(key::tiff_date_time), 42}}));
  ASSERT_TRUE(second.ok());
  // One EXIF header means the first segment was replaced rather than a second one added. The
  // artist from the first call is expected to be gone.
  EXPECT_EQ(exif_segments(*second), 1);
  EXPECT_EQ(exif_text(*second, EXIF_TAG_SOFTWARE), "second");
  EXPECT_EQ(exif_text(*second, EXIF_TAG_ARTIST), "<missing>");
  EXPECT_EQ(exif_text(*second, EXIF_TAG_DATE_TIME), "<missing>");
  EXPECT_EQ(cv::norm(decoded(*second), decoded(*jpeg), cv::NORM_INF), 0);
}

TEST_F(JpegTest, MetadataIsRefusedForDataThatIsNotAJpegStream) {
  const auto jpeg = jpeg_data(image_of(quadrants(32, 32)), 0.9);
  ASSERT_TRUE(jpeg.ok());
  std::vector<uchar> png;
  ASSERT_TRUE(cv::imencode(".png", quadrants(8, 8), png));
  const std::string_view bytes = jpeg->as_chars();
  struct Case {
    const char* what;
    base::Data data;
  };
  // The cases cover no bytes, another image format, plain text, a real JPEG cut to 30 bytes before
  // its scan data, and only its 2-byte start marker. Each must be refused even with empty
  // metadata.
  const Case cases[] = {
      {"empty", base::Data()},
      {"PNG", base::Data(png)},
      {"text", base::Data("not an image", 12)},
      {"cut before the scan", base::Data(bytes.data(), 30)},
      {"start marker only", base::Data(bytes.data(), 2)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(jpeg_data_with_metadata(c.data, {}).ok()) << c.what;
  }
}

TEST_F(JpegTest, InjectedFinalizeFailureRefusesTheMetadataOnce) {
  const auto jpeg = jpeg_data(image_of(quadrants(32, 32)), 0.9);
  ASSERT_TRUE(jpeg.ok());
  // Only the next finalize fails, so the same input succeeds on the following call.
  sim::fail_next_finalizes(1);
  EXPECT_FALSE(jpeg_data_with_metadata(*jpeg, {}).ok());
  EXPECT_TRUE(jpeg_data_with_metadata(*jpeg, {}).ok());
}

}  // namespace
}  // namespace plat::imageio
