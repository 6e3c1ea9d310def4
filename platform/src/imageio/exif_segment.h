#pragma once
// The EXIF block of an APP1 segment ("Exif\0\0", then a TIFF structure), written with libexif
// from the TIFF entries of a property dictionary (see plat/imageio/jpeg.h). Internal to the
// imageio area; a free function, callable from any thread.

#include <cstdint>
#include <vector>

#include <plat/base/error.h>
#include <plat/base/value.h>

namespace plat::imageio {

base::Result<std::vector<uint8_t>> exif_block(const base::Dict& properties);

}  // namespace plat::imageio
