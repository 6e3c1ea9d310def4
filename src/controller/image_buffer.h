#pragma once
// Copying an image into a new 32-bit ARGB pixel buffer (the card model's input), used on the
// frame path. Safe on any thread: it draws only into the new buffer's own bitmap context.

#include <memory>

#include <plat/gfx/image.h>
#include <plat/gfx/pixel_buffer.h>

namespace molk_zuzo {

// A buffer of the image's size in points (truncated to whole pixels), format argb32, holding the
// image drawn upright with rows top-down and 255 in every first (skipped alpha) byte. None when
// the buffer cannot be created, locked, or drawn into.
std::shared_ptr<plat::gfx::PixelBuffer> buffer(const plat::gfx::Image& image);

}  // namespace molk_zuzo
