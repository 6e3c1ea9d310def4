/*
 * Tests that read_picture decodes a file to the same pixels OpenCV's imread gives with
 * IMREAD_COLOR, always as 8-bit three-channel. The cases cover PNG, JPEG, BMP and the binary and
 * text PNM forms, with grey, alpha and 16-bit sources. They also check that an EXIF orientation in
 * a JPEG is applied, and that content which does not decode is refused with a message naming the
 * path. Each test writes its files into the fixture's scratch directory and reads them back.
 */
#include "picture_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <plat/fs/sim.h>
#include <plat/testing/picture_bytes.h>

namespace molk_demo {
namespace {

using plat::testing::varied_pixels;

// Every test gets its own scratch directory, and scratch_path joins a file name onto it with a
// slash.
class PictureFileTest : public ::testing::Test {
 protected:
  std::string scratch_path(const std::string& name) const { return scratch_.path() + "/" + name; }

  plat::fs::sim::ScratchDirectory scratch_;
};

TEST_F(PictureFileTest, GivesThePixelsOpenCvReadsInColour) {
  struct Case {
    std::string file;
    cv::Mat pixels;
    // Empty by default; the text PNM cases pass IMWRITE_PXM_BINARY 0 so imwrite writes the ASCII
    // form.
    std::vector<int> params = {};
  };
  // The bilevel cases compare against 128, which yields a CV_8UC1 mask of 0 and 255, the only two
  // levels a PBM can store.
  const Case cases[] = {
      {"colour.png", varied_pixels(13, 7, CV_8UC3)},
      {"grey.png", varied_pixels(5, 9, CV_8UC1)},
      {"alpha.png", varied_pixels(6, 4, CV_8UC4)},
      {"colour-16-bit.png", varied_pixels(4, 3, CV_16UC3)},
      {"colour.jpg", varied_pixels(17, 9, CV_8UC3)},
      {"grey.jpg", varied_pixels(9, 17, CV_8UC1)},
      {"colour.bmp", varied_pixels(7, 5, CV_8UC3)},
      {"grey.bmp", varied_pixels(6, 3, CV_8UC1)},
      {"alpha.bmp", varied_pixels(3, 3, CV_8UC4)},
      {"colour.ppm", varied_pixels(5, 5, CV_8UC3)},
      {"colour-16-bit.ppm", varied_pixels(4, 2, CV_16UC3)},
      {"grey.pgm", varied_pixels(7, 2, CV_8UC1)},
      {"grey-16-bit.pgm", varied_pixels(3, 4, CV_16UC1)},
      {"bilevel.pbm", varied_pixels(11, 3, CV_8UC1) > 128},
      {"colour-text.ppm", varied_pixels(4, 3, CV_8UC3), {cv::IMWRITE_PXM_BINARY, 0}},
      {"grey-text.pgm", varied_pixels(3, 3, CV_8UC1), {cv::IMWRITE_PXM_BINARY, 0}},
      {"bilevel-text.pbm", varied_pixels(9, 2, CV_8UC1) > 128, {cv::IMWRITE_PXM_BINARY, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = scratch_path(c.file);
    ASSERT_TRUE(cv::imwrite(path, c.pixels, c.params));
    // The expectation comes from decoding the written file, not from c.pixels, because JPEG is
    // lossy and IMREAD_COLOR converts grey, alpha and 16-bit data; read_picture must match
    // OpenCV's decoding exactly.
    const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(expected.empty());
    const auto picture = read_picture(path);
    ASSERT_TRUE(picture) << picture.error().description;
    ASSERT_EQ(picture->size(), expected.size());
    ASSERT_EQ(picture->type(), CV_8UC3);
    // A NORM_INF of 0 means every channel of every pixel is equal.
    EXPECT_EQ(cv::norm(*picture, expected, cv::NORM_INF), 0);
  }
}

TEST_F(PictureFileTest, TurnsAJpegAsItsExifSays) {
  const std::string path = scratch_path("turned.jpg");
  std::vector<uint8_t> plain;
  ASSERT_TRUE(cv::imencode(".jpg", varied_pixels(8, 4, CV_8UC3), plain));
  // Orientation 6: turned a quarter right.
  const std::vector<uint8_t> jpeg = plat::testing::with_exif_orientation(plain, 6);
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // imread opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                              static_cast<std::streamsize>(jpeg.size()));
  const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
  // imread with IMREAD_COLOR applies the EXIF orientation, so checking this size confirms the file
  // carries a quarter turn that read_picture must reproduce.
  ASSERT_EQ(expected.size(), cv::Size(4, 8));
  const auto picture = read_picture(path);
  ASSERT_TRUE(picture) << picture.error().description;
  EXPECT_EQ(cv::norm(*picture, expected, cv::NORM_INF), 0);
}

TEST_F(PictureFileTest, RefusesWhatDoesNotDecode) {
  // Every case writes to the same path, and ofstream truncates it, so no earlier content is left
  // behind.
  for (const std::string content : {"", "BM", "P6\n", "\x89PNG\r\n\x1a\n", "not a picture"}) {
    SCOPED_TRACE(content);
    const std::string path = scratch_path("damaged");
    std::ofstream(path, std::ios::binary) << content;
    const auto picture = read_picture(path);
    ASSERT_FALSE(picture);
    // The message must be exactly this prefix followed by the full path.
    EXPECT_EQ(picture.error().description, "not a readable image: " + path);
  }
}

}  // namespace
}  // namespace molk_demo
