#include "picture_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace molk_demo {
namespace {

namespace stdfs = std::filesystem;

cv::Mat varied(int width, int height, int type) {
  cv::Mat pixels(height, width, type);
  cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(pixels.depth() == CV_16U ? 65536 : 256));
  return pixels;
}

// A JPEG file of `bgr` with an EXIF segment saying the picture is to be turned a quarter right.
std::vector<uint8_t> jpeg_turned_right(const cv::Mat& bgr) {
  std::vector<uint8_t> jpeg;
  EXPECT_TRUE(cv::imencode(".jpg", bgr, jpeg));
  const std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M',
                                        0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0,
                                        0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

class PictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = stdfs::temp_directory_path() / ("picture_file_test-" + std::to_string(getpid()));
    stdfs::create_directories(scratch_);
  }
  void TearDown() override { stdfs::remove_all(scratch_); }

  stdfs::path scratch_;
};

TEST_F(PictureFileTest, GivesThePixelsOpenCvReadsInColour) {
  struct Case {
    std::string file;
    cv::Mat pixels;
    std::vector<int> params = {};
  };
  const Case cases[] = {
      {"colour.png", varied(13, 7, CV_8UC3)},
      {"grey.png", varied(5, 9, CV_8UC1)},
      {"alpha.png", varied(6, 4, CV_8UC4)},
      {"colour-16-bit.png", varied(4, 3, CV_16UC3)},
      {"colour.jpg", varied(17, 9, CV_8UC3)},
      {"grey.jpg", varied(9, 17, CV_8UC1)},
      {"colour.bmp", varied(7, 5, CV_8UC3)},
      {"grey.bmp", varied(6, 3, CV_8UC1)},
      {"alpha.bmp", varied(3, 3, CV_8UC4)},
      {"colour.ppm", varied(5, 5, CV_8UC3)},
      {"colour-16-bit.ppm", varied(4, 2, CV_16UC3)},
      {"grey.pgm", varied(7, 2, CV_8UC1)},
      {"grey-16-bit.pgm", varied(3, 4, CV_16UC1)},
      {"bilevel.pbm", varied(11, 3, CV_8UC1) > 128},
      {"colour-text.ppm", varied(4, 3, CV_8UC3), {cv::IMWRITE_PXM_BINARY, 0}},
      {"grey-text.pgm", varied(3, 3, CV_8UC1), {cv::IMWRITE_PXM_BINARY, 0}},
      {"bilevel-text.pbm", varied(9, 2, CV_8UC1) > 128, {cv::IMWRITE_PXM_BINARY, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (scratch_ / c.file).string();
    ASSERT_TRUE(cv::imwrite(path, c.pixels, c.params));
    const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(expected.empty());
    const auto picture = read_picture(path);
    ASSERT_TRUE(picture) << picture.error().description;
    ASSERT_EQ(picture->size(), expected.size());
    ASSERT_EQ(picture->type(), CV_8UC3);
    EXPECT_EQ(cv::norm(*picture, expected, cv::NORM_INF), 0);
  }
}

TEST_F(PictureFileTest, TurnsAJpegAsItsExifSays) {
  const std::string path = (scratch_ / "turned.jpg").string();
  const std::vector<uint8_t> jpeg = jpeg_turned_right(varied(8, 4, CV_8UC3));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                              static_cast<std::streamsize>(jpeg.size()));
  const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
  ASSERT_EQ(expected.size(), cv::Size(4, 8));
  const auto picture = read_picture(path);
  ASSERT_TRUE(picture) << picture.error().description;
  EXPECT_EQ(cv::norm(*picture, expected, cv::NORM_INF), 0);
}

TEST_F(PictureFileTest, RefusesWhatDoesNotDecode) {
  for (const std::string content : {"", "BM", "P6\n", "\x89PNG\r\n\x1a\n", "not a picture"}) {
    SCOPED_TRACE(content);
    const std::string path = (scratch_ / "damaged").string();
    std::ofstream(path, std::ios::binary) << content;
    const auto picture = read_picture(path);
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.error().description, "not a readable image: " + path);
  }
}

}  // namespace
}  // namespace molk_demo
