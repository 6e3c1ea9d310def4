#pragma once
// Pixel-buffer utility: a 32-bit buffer scaled to a new size, x and y independently (no crop, no
// kept aspect ratio), bilinear, as a new buffer of the source's pixel format. Safe from any
// thread; the source is locked read-only for the scaling.

#include <memory>

#include <plat/geo/point.h>
#include <plat/gfx/pixel_buffer.h>

namespace molk_zuzo {

// None when `size` is not a positive whole-pixel size within the int range (its parts are
// truncated), when the source cannot be locked or has no base address, or when scaling or
// wrapping the result fails.
std::shared_ptr<plat::gfx::PixelBuffer> resized(plat::gfx::PixelBuffer& source,
                                                plat::geo::Size size);

}  // namespace molk_zuzo
