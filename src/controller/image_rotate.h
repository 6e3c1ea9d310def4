#pragma once
// Turning an image by any angle, used on the frame path. Safe on any thread: it draws only into
// an off-screen image context of the calling thread.

#include <plat/gfx/image.h>

namespace molk_zuzo {

// The image turned by `radians` (positive: clockwise on screen) about its centre, on a canvas
// the size of the turned bounds made whole (exactly H x W for a quarter turn of W x H), scale 1,
// orientation up. The image itself when no context or no image can be had.
plat::gfx::Image rotate(const plat::gfx::Image& image, double radians);

}  // namespace molk_zuzo
