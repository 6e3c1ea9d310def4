#pragma once
// A lazily rendered image over a pixel buffer (no copy until rendered), optionally turned by an
// orientation. Immutable; held by `std::shared_ptr<const RenderImage>`; safe to share between
// threads, as long as the buffer's holders do not write to it while it is being rendered.

#include <memory>

#include <plat/geo/rect.h>
#include <plat/gfx/orientation.h>
#include <plat/gfx/pixel_buffer.h>

namespace plat::gfx {

class RenderImage {
 public:
  // None for a null buffer.
  static std::shared_ptr<const RenderImage> from_pixel_buffer(std::shared_ptr<PixelBuffer> buffer);

  // The same source shown with the orientation applied (turning an already turned image
  // composes the two).
  std::shared_ptr<const RenderImage> oriented(Orientation orientation) const;
  // (0, 0, width, height) of the image as shown (width and height swapped for left/right kinds).
  geo::Rect extent() const;
  const std::shared_ptr<PixelBuffer>& pixel_buffer() const { return buffer_; }
  // The stored-to-shown mapping: source pixels, then this orientation.
  Orientation orientation() const { return orientation_; }

  RenderImage(std::shared_ptr<PixelBuffer> buffer, Orientation orientation)
      : buffer_(std::move(buffer)), orientation_(orientation) {}

 private:
  std::shared_ptr<PixelBuffer> buffer_;
  Orientation orientation_;
};

}  // namespace plat::gfx
