#pragma once
// A canvas on a locked pixel buffer's memory, as an 8-bit-per-channel device-RGB bitmap context
// with the buffer's bytes per row: origin bottom-left, y up (flip it with translate(0, height)
// and scale(1, -1) to draw top-down rows). For argb32 the first byte of each pixel is skipped
// and written as 255; bgra32 and rgba32 keep their alpha. Same thread contract as Canvas; the
// buffer must stay locked while the canvas lives.

#include <memory>

#include <plat/gfx/canvas.h>
#include <plat/gfx/pixel_buffer.h>

namespace plat::gfx {

class BitmapCanvas final : public Canvas {
 public:
  // None when the buffer has no base address (unlocked, or told to have none) or is not of a
  // 32-bit format.
  static std::unique_ptr<BitmapCanvas> make(PixelBuffer& buffer);

 private:
  BitmapCanvas(cv::Mat target, Layout layout, geo::Transform base)
      : Canvas(std::move(target), layout, base) {}
};

}  // namespace plat::gfx
