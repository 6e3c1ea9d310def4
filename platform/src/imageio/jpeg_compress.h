#pragma once
// JPEG compression of a matrix with libjpeg, in the settings OpenCV's encoder uses (the library's
// defaults, the quality's tables limited to baseline values, Huffman tables not optimized, one
// sequential scan, a JFIF header), so that files keep the bytes they had when OpenCV wrote them.
// Internal to the imageio area; a free function, safe from any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace plat::imageio {

// The JPEG file of `pixels` at `quality` (0 to 100, as libjpeg takes it): grey (1 channel) or
// R, G, B, A (4 channels, alpha dropped), 8 bits; none when libjpeg fails.
// REQUIRES: 8-bit depth with 1 or 4 channels, not empty.
std::optional<std::vector<uint8_t>> jpeg_compress(const cv::Mat& pixels, int quality);

}  // namespace plat::imageio
