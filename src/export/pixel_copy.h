#pragma once
// Copies a decoded frame into an output frame, as the session exporter does without a render
// callback. Callable from any thread; both buffers are locked for the copy.

#include <plat/gfx/pixel_buffer.h>

namespace molk_zuzo {

// Copies `source` into `destination`, converting between the 32-bit pixel formats and scaling
// (bilinear) when the sizes differ. False, leaving the destination as it was, when either buffer
// is not 32-bit, cannot be locked or has no memory.
bool copy_pixels(plat::gfx::PixelBuffer& source, plat::gfx::PixelBuffer& destination);

}  // namespace molk_zuzo
