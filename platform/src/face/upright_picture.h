#pragma once
// From a camera pixel buffer to the 8-bit BGR picture the face models read (turned upright
// with gfx::upright_pixels), and from upright picture coordinates back to buffer pixels. Free
// functions; safe from any thread.

#include <opencv2/core.hpp>

#include <plat/base/error.h>
#include <plat/geo/rect.h>
#include <plat/gfx/orientation.h>
#include <plat/gfx/pixel_buffer.h>

namespace plat::face {

// The buffer's pixels as an 8-bit BGR copy, read under a read-only lock. Errors when the buffer
// cannot be locked or has no memory.
base::Result<cv::Mat> bgr_copy(gfx::PixelBuffer& buffer);

// A rectangle of the upright picture in the pixels of the stored picture of `stored` size.
geo::Rect to_stored(const geo::Rect& upright_rect, geo::Size stored, gfx::Orientation orientation);

}  // namespace plat::face
