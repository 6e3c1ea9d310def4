#pragma once
// Reduces a picture of many colours to a palette by median cut at full 8-bit precision. Internal
// to the imageio area; every function may be called from any thread.
//
// The histogram holds every colour of the drawn pixels exactly. The box of colours that has the
// most pixels times the longest side is cut at its pixel-weighted median along that side, until
// there are as many boxes as palette entries or no box holds two colours; each palette colour
// is the pixel-weighted mean of its box, and each pixel takes its colour's box. A picture of few
// colours keeps a box for each; a colour that covers much of the picture soon gets a box of its
// own and so stays exact.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace plat::imageio {

struct RgbColour {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const RgbColour&) const = default;
};

struct QuantizedPicture {
  // CV_8U, one palette index a pixel; pixels not drawn are left 0.
  cv::Mat indices;
  std::vector<RgbColour> colours;
};

// REQUIRES: `rgba` is CV_8UC4 in R, G, B, A order; `drawn` is CV_8U of its size (non-zero: the
// pixel is drawn); 1 <= max_colours <= 256.
QuantizedPicture quantize(const cv::Mat& rgba, const cv::Mat& drawn, int max_colours);

}  // namespace plat::imageio
