#pragma once
// JPEG decoding with libjpeg into the pixels an image is made of, as OpenCV's decoder gave them:
// R, G, B with alpha 255 (a grey file repeated in the three, a CMYK file converted as Adobe
// writes it), its EXIF orientation applied. Internal to the gfx area; a free function, safe from
// any thread.

#include <cstdint>
#include <optional>
#include <span>

#include <opencv2/core.hpp>

namespace plat::gfx {

// True when `bytes` start as a JPEG file does.
bool is_jpeg(std::span<const uint8_t> bytes);

// The pixels, R, G, B, A, 8 bits; none when the file does not decode.
std::optional<cv::Mat> jpeg_decode(std::span<const uint8_t> bytes);

}  // namespace plat::gfx
