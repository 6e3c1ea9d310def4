#pragma once
// Pixel work shared by the graphics area: exact orientation turns, buffer memory to RGBA, and
// the pixels an image draws with.

#include <opencv2/core.hpp>

#include "plat/gfx/image.h"
#include "plat/gfx/orientation.h"
#include "plat/gfx/pixel_buffer.h"
#include "plat/gfx/render_image.h"

namespace plat::gfx::pixels {

// The matrix turned to show upright (exact: flips and transposes only). May share `src` for up.
cv::Mat upright(const cv::Mat& src, Orientation o);
// The buffer's pixels as a fresh RGBA matrix, read without its lock.
cv::Mat buffer_to_rgba(const PixelBuffer& buffer);
// A fresh RGBA matrix of the render image as shown.
cv::Mat render_rgba(const RenderImage& image);
// The image's stored pixels (orientation not applied): its bitmap's matrix (shared, read only;
// RGBA or grey) or its rendered source.
cv::Mat stored_pixels(const Image& image);

}  // namespace plat::gfx::pixels
