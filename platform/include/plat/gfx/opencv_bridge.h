#pragma once
// Conversion between images and OpenCV matrices.

#include <opencv2/core.hpp>

#include "plat/gfx/image.h"

namespace plat::gfx {

// Matrix of the image's bitmap (orientation ignored) at the image's size in points: 4 channels,
// 8 bits, order R, G, B, A (A = 255 for opaque images); 1 channel for a grey bitmap. With
// `alpha` false the alpha channel is still present but forced opaque. Render-backed images are
// rendered first. Always a fresh matrix the caller may modify.
cv::Mat to_mat(const Image& image, bool alpha = false);
// Image of a 1-, 3- (RGB) or 4-channel (RGBA) 8-bit matrix, scale 1, orientation up.
Image from_mat(const cv::Mat& mat);

}  // namespace plat::gfx
