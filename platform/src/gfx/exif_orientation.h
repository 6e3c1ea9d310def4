#pragma once
// The orientation an EXIF block gives its picture (the Orientation entry of its first directory).
// Internal to the gfx area; a free function, safe from any thread.

#include <cstdint>
#include <span>

#include <plat/gfx/orientation.h>

namespace plat::gfx {

// `tiff` is the EXIF block from its TIFF header on ("II*\0" or "MM\0*"); `up` when the block is
// damaged or has no orientation from 1 to 8.
Orientation exif_orientation(std::span<const uint8_t> tiff);

}  // namespace plat::gfx
