#pragma once
// Conversion between images and OpenCV matrices. Free functions; safe from any thread.

#include <opencv2/core.hpp>

#include <plat/gfx/image.h>

namespace plat::gfx {

// Matrix of the image's stored pixels (orientation ignored) at the image's size in points,
// rounded (so the pixels are stretched to the swapped size for the left/right kinds, and
// resized bilinearly when the scale is not 1): 4 channels, 8 bits, order R, G, B, A; 1 channel
// for a grey bitmap. With `alpha` false the alpha channel is still present but forced to 255.
// Render-backed images are rendered first. Always a fresh matrix the caller may modify.
cv::Mat to_mat(const Image& image, bool alpha = false);
// Image of a copy of a 1- (grey), 3- (R, G, B) or 4-channel (R, G, B, A) 8-bit matrix, scale 1,
// orientation up. REQUIRES: 8-bit depth with 1, 3 or 4 channels, not empty.
Image from_mat(const cv::Mat& mat);

}  // namespace plat::gfx
