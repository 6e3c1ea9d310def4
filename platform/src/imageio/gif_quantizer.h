#pragma once
// Reduces a picture of many colours to a palette with FFmpeg's palette filters: `palettegen`
// chooses the colours from the picture's full 8-bit histogram (median cut), `paletteuse` maps
// every pixel to its nearest palette colour with Sierra-2-4A error diffusion. Internal to the
// imageio area; every function may be called from any thread (each call builds its own filter
// graph, run on the calling thread).

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/base/error.h>

namespace plat::imageio {

struct QuantizedPicture {
  // CV_8U, one palette index a pixel.
  cv::Mat indices;
  // 0xAARRGGBB entries, as the filters give them.
  std::vector<uint32_t> palette;
};

// REQUIRES: `bgra` is CV_8UC4 in B, G, R, A order with every alpha 255; 4 <= max_colours <= 256.
base::Result<QuantizedPicture> quantize(const cv::Mat& bgra, int max_colours);

}  // namespace plat::imageio
