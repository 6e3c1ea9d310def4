/*
 * Builds test frames from an RGB cv::Mat: frame_buffer converts it to BGRA or, for any other
 * format, reorders RGBA into ARGB before wrapping it as a pixel buffer, and frame_image wraps an
 * RGBA copy as an image.
 */
#include "frame_buffer.h"

#include <opencv2/imgproc.hpp>

#include <plat/gfx/bitmap.h>

namespace molk_zuzo::testing {

std::shared_ptr<plat::gfx::PixelBuffer> frame_buffer(const cv::Mat& rgb,
                                                     plat::gfx::PixelFormat format) {
  cv::Mat pixels;
  if (format == plat::gfx::PixelFormat::bgra32) {
    cv::cvtColor(rgb, pixels, cv::COLOR_RGB2BGRA);
  } else {
    cv::Mat rgba;
    cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
    // mixChannels fills the destination but does not allocate it, so it is created here at the
    // source size.
    pixels.create(rgb.size(), CV_8UC4);
    const int from_to[] = {3, 0, 0, 1, 1, 2, 2, 3};  // R, G, B, A -> A, R, G, B
    cv::mixChannels(&rgba, 1, &pixels, 1, from_to, 4);
  }
  return plat::gfx::PixelBuffer::from_mat(pixels, format);
}

plat::gfx::Image frame_image(const cv::Mat& rgb) {
  cv::Mat rgba;
  cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
  return plat::gfx::Image::from_bitmap(plat::gfx::Bitmap::make(rgba));
}

}  // namespace molk_zuzo::testing
