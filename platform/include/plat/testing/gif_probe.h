#pragma once
// Reads a GIF file back with giflib's decoder, independently of the writer under test: the
// screen, the loop count and each frame's delay and pixels. Linked into the test programs
// (molk_test_main). Every function may be called from any thread.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace plat::testing {

struct GifFrameFacts {
  int width = 0;
  int height = 0;
  // Hundredths of a second; none without a graphics control extension.
  std::optional<int> delay;
  // The frame's pixels through its palette, CV_8UC3 in R, G, B order.
  cv::Mat rgb;
  // CV_8U, 255 where the pixel has the transparent index of the graphics control extension.
  cv::Mat transparent;
  // The graphics control extension's disposal mode (giflib's DISPOSE_* values).
  int disposal = 0;
};

struct GifFacts {
  int width = 0;
  int height = 0;
  // From the NETSCAPE2.0 extension; none without one.
  std::optional<int> loop_count;
  std::vector<GifFrameFacts> frames;
};

std::optional<GifFacts> probe_gif(const std::string& path);

}  // namespace plat::testing
