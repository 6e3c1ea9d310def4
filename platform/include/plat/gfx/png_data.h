#pragma once
// PNG encoding of an image, as the platform's image-to-PNG-data call: the image's pixels turned
// upright (its orientation applied, exactly), with their alpha channel; an image without a
// bitmap is drawn first. Thread-safe.

#include <plat/base/data.h>
#include <plat/base/error.h>
#include <plat/gfx/image.h>

namespace plat::gfx {

// The PNG file's bytes; an error when the image has no pixels or cannot be encoded.
base::Result<base::Data> png_data(const Image& image);

}  // namespace plat::gfx
