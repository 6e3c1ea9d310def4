#pragma once
// Pixel work shared by the graphics area: buffer memory to RGBA, and the pixels an image draws
// with.

#include <opencv2/core.hpp>

#include <plat/gfx/image.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/render_image.h>

namespace plat::gfx::pixels {

// The buffer's pixels as a fresh RGBA matrix, read without its lock.
cv::Mat buffer_to_rgba(const PixelBuffer& buffer);
// A fresh RGBA matrix of the render image as shown.
cv::Mat render_rgba(const RenderImage& image);
// The image's stored pixels (orientation not applied): its bitmap's matrix (shared, read only;
// RGBA or grey) or its rendered source.
cv::Mat stored_pixels(const Image& image);

}  // namespace plat::gfx::pixels
