#pragma once
// Camera-frame buffers made from RGB pictures, for the card-path tests.

#include <memory>

#include <opencv2/core.hpp>

#include <plat/gfx/image.h>
#include <plat/gfx/pixel_buffer.h>

namespace molk_zuzo::testing {

// A 32-bit frame buffer (bgra32 or argb32) holding the RGB picture.
std::shared_ptr<plat::gfx::PixelBuffer> frame_buffer(const cv::Mat& rgb,
                                                     plat::gfx::PixelFormat format);
// The RGB picture as an opaque image.
plat::gfx::Image frame_image(const cv::Mat& rgb);

}  // namespace molk_zuzo::testing
