#pragma once
// PNG encoding of a matrix with libpng, in the settings tuned for speed that OpenCV's encoder
// uses by default (compression level 1, run-length strategy, the Sub filter on every row), so
// that files keep the bytes they had when OpenCV wrote them. Internal to the gfx area; a free
// function, safe from any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace plat::gfx {

// The PNG file of `pixels`: grey (1 channel) or R, G, B, A (4 channels), 8 bits; none when
// libpng fails. REQUIRES: 8-bit depth with 1 or 4 channels, not empty.
std::optional<std::vector<uint8_t>> png_encode(const cv::Mat& pixels);

}  // namespace plat::gfx
