#pragma once
// PNG decoding with libpng into the pixels an image is made of, as OpenCV's decoder gave them:
// a file with alpha (an alpha channel, or a transparent colour of a palette or RGB file) keeps
// it, 16-bit samples rounded to 8 bits, and is not turned; a file without alpha has 16-bit
// samples cut to their high byte, alpha 255, and its EXIF orientation applied. Internal to the
// gfx area; a free function, safe from any thread.

#include <cstdint>
#include <optional>
#include <span>

#include <opencv2/core.hpp>

namespace plat::gfx {

// True when `bytes` start as a PNG file does.
bool is_png(std::span<const uint8_t> bytes);

// The pixels, R, G, B, A, 8 bits; none when the file does not decode.
std::optional<cv::Mat> png_decode(std::span<const uint8_t> bytes);

}  // namespace plat::gfx
