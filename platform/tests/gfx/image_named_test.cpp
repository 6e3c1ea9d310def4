/*
 * Checks that Image::named finds a picture in a bundle folder by name alone. When both exist, the
 * PNG is taken over the JPEG; a JPEG on its own is found; a missing or undecodable file gives no
 * image. The pictures are written into a per-process temporary folder, which is removed at the
 * end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include <plat/fs/bundle.h>
#include <plat/gfx/opencv_bridge.h>

namespace plat::gfx {
namespace {

TEST(ImageNamed, PngBeforeJpegAndNoneWhenMissing) {
  // The process id keeps concurrent runs from sharing one folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gfx_named_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  cv::imwrite((dir / "ring.png").string(), cv::Mat(3, 4, CV_8UC4, cv::Scalar(0, 0, 255, 100)));
  cv::imwrite((dir / "ring.jpg").string(), cv::Mat(5, 5, CV_8UC3, cv::Scalar(0, 255, 0)));
  cv::imwrite((dir / "photo.jpg").string(), cv::Mat(5, 6, CV_8UC3, cv::Scalar(0, 255, 0)));
  std::ofstream(dir / "broken.png") << "not an image";
  const fs::Bundle bundle(dir.string());

  const auto ring = Image::named("ring", bundle);
  ASSERT_TRUE(ring);
  // geo::Size takes width first, so the PNG's 3 rows by 4 columns read as (4, 3). A 5 x 5 size
  // here would mean the JPEG had been chosen.
  EXPECT_EQ(ring->size(), geo::Size(4, 3));
  // imwrite took B, G, R, A = (0, 0, 255, 100). The image hands it back red first, and the true
  // flag keeps the alpha of 100.
  EXPECT_EQ(to_mat(*ring, true).at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 100));
  ASSERT_TRUE(Image::named("photo", bundle));
  EXPECT_EQ(Image::named("photo", bundle)->size(), geo::Size(6, 5));
  EXPECT_FALSE(Image::named("missing", bundle));
  // broken.png exists but holds text, so a file that fails to decode counts the same as no file.
  EXPECT_FALSE(Image::named("broken", bundle));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plat::gfx
