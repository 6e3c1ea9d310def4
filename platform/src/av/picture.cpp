/*
 * Wraps pixel memory as encoder pictures without copying it: the planes point into the buffer or
 * matrix, so that memory must outlive the picture.
 */
#include "av/picture.h"

namespace plat::av {

Picture picture_of(const gfx::PixelBuffer& buffer) {
  Picture p;
  p.width = buffer.width();
  p.height = buffer.height();
  // A format outside these four leaves the picture's default format.
  switch (buffer.format()) {
    case gfx::PixelFormat::bgra32: p.format = AV_PIX_FMT_BGRA; break;
    case gfx::PixelFormat::rgba32: p.format = AV_PIX_FMT_RGBA; break;
    case gfx::PixelFormat::argb32: p.format = AV_PIX_FMT_ARGB; break;
    case gfx::PixelFormat::ycbcr420_bi_full: p.format = AV_PIX_FMT_NV12; break;
  }
  // At most two planes are read, which covers NV12's luma plane and its interleaved chroma plane;
  // a null base address marks the picture as unusable.
  for (size_t plane = 0; plane < buffer.plane_count() && plane < 2; ++plane) {
    p.planes[plane] = static_cast<const uint8_t*>(buffer.base_address(plane));
    p.strides[plane] = static_cast<int>(buffer.bytes_per_row(plane));
    if (!p.planes[plane]) p.format = AV_PIX_FMT_NONE;
  }
  return p;
}

Picture picture_of_bgra(const cv::Mat& bgra) {
  Picture p;
  p.format = AV_PIX_FMT_BGRA;
  p.width = bgra.cols;
  p.height = bgra.rows;
  p.planes[0] = bgra.data;
  p.strides[0] = static_cast<int>(bgra.step[0]);
  return p;
}

}  // namespace plat::av
