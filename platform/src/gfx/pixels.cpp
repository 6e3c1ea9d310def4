/*
 * Turns a pixel buffer's planes into a new RGBA matrix, reading them directly without the buffer's
 * lock. The 32-bit formats are reordered with OpenCV, and the bi-planar format goes through a
 * per-pixel BT.601 conversion. On top of that it gives a render image's pixels turned upright, and
 * an image's stored pixels taken from its bitmap or its render source.
 */
#include "gfx/pixels.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include <plat/gfx/upright_pixels.h>

#include "gfx/pixel_buffer_access.h"

namespace plat::gfx::pixels {
namespace {

// Rounds to the nearest integer and clamps: 255.6 becomes 255 and -3.2 becomes 0.
uint8_t clamp_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// 8-bit bi-planar Y'CbCr 4:2:0, full range, BT.601 coefficients.
cv::Mat ycbcr_to_rgba(const cv::Mat& luma, const cv::Mat& chroma) {
  cv::Mat out(luma.rows, luma.cols, CV_8UC4);
  for (int y = 0; y < luma.rows; ++y) {
    const uint8_t* yrow = luma.ptr<uint8_t>(y);
    // Each chroma element serves a 2x2 block of luma, hence the halved row and column.
    const cv::Vec2b* crow = chroma.ptr<cv::Vec2b>(y / 2);
    cv::Vec4b* orow = out.ptr<cv::Vec4b>(y);
    for (int x = 0; x < luma.cols; ++x) {
      // Cb is the first chroma channel and Cr the second; luma 100 with Cb 128 and Cr 128 gives
      // grey (100, 100, 100, 255).
      const double l = yrow[x], cb = crow[x / 2][0] - 128.0, cr = crow[x / 2][1] - 128.0;
      orow[x] = {clamp_byte(l + 1.402 * cr), clamp_byte(l - 0.344136 * cb - 0.714136 * cr),
                 clamp_byte(l + 1.772 * cb), 255};
    }
  }
  return out;
}

}  // namespace

cv::Mat buffer_to_rgba(const PixelBuffer& buffer) {
  const cv::Mat& plane = PixelBufferAccess::plane(buffer, 0);
  cv::Mat out;
  switch (buffer.format()) {
    case PixelFormat::bgra32: cv::cvtColor(plane, out, cv::COLOR_BGRA2RGBA); break;
    // Cloned so the result never shares memory with the buffer.
    case PixelFormat::rgba32: out = plane.clone(); break;
    case PixelFormat::argb32: {
      out.create(plane.size(), CV_8UC4);
      // Pairs of source and destination channels: A at source 0 moves to output 3, and R, G, B
      // shift down one place.
      const int from_to[] = {0, 3, 1, 0, 2, 1, 3, 2};
      cv::mixChannels(&plane, 1, &out, 1, from_to, 4);
      break;
    }
    case PixelFormat::ycbcr420_bi_full:
      out = ycbcr_to_rgba(plane, PixelBufferAccess::plane(buffer, 1));
      break;
  }
  return out;
}

cv::Mat render_rgba(const RenderImage& image) {
  return upright_pixels(buffer_to_rgba(*image.pixel_buffer()), image.orientation());
}

cv::Mat stored_pixels(const Image& image) {
  // A bitmap's matrix is returned shared, without a copy. A render source gives a fresh matrix,
  // and an image with neither gives an empty one.
  if (auto bitmap = image.bitmap()) return bitmap->pixels();
  if (auto source = image.render_image()) return render_rgba(*source);
  return {};
}

}  // namespace plat::gfx::pixels
