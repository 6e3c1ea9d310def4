#pragma once
// Frames of OpenCV's Megamind.avi (opencv-doc), a film scene of 270 frames at 720 x 528: a woman
// who blinks (her lids are shut in frames 28 to 32), the film's cut to a man (frame 200), who
// blinks twice (shut in frames 227 and 228, and 256 to 258).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace plat::face::film {

inline const std::string path = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

// The frames with these indexes, as 8-bit BGR; fails the test when the film cannot be read.
inline std::map<int, cv::Mat> frames(const std::vector<int>& wanted) {
  std::map<int, cv::Mat> found;
  for (int index : wanted) found[index];
  cv::VideoCapture capture(path);
  EXPECT_TRUE(capture.isOpened()) << "cannot read " << path;
  cv::Mat frame;
  for (int index = 0; index <= found.rbegin()->first && capture.read(frame); ++index) {
    if (auto it = found.find(index); it != found.end()) it->second = frame.clone();
  }
  for (const auto& [index, picture] : found) EXPECT_FALSE(picture.empty()) << "frame " << index;
  return found;
}

// Frames first to last, in order.
inline std::vector<cv::Mat> stretch(int first, int last) {
  std::vector<int> wanted;
  for (int index = first; index <= last; ++index) wanted.push_back(index);
  std::vector<cv::Mat> out;
  for (auto& [index, picture] : frames(wanted)) out.push_back(std::move(picture));
  return out;
}

}  // namespace plat::face::film
