#pragma once
// JPEG encoding: an image as JPEG bytes, and JPEG bytes given EXIF metadata.
//
// Encoding writes the image as it shows upright (its orientation applied to the pixels, so a
// decoder needs no orientation tag), one stored pixel to one JPEG pixel; a render-backed image is
// rendered on the CPU first. A quality of 0…1 becomes libjpeg's 0…100 (rounded).
//
// Metadata: the TIFF entries of a property dictionary ({tiff: {tiff_software, tiff_artist,
// tiff_date_time}}, text values) are written as the EXIF tags Software, Artist and DateTime of
// the first image directory, and its {orientation} (a whole number from 1 to 8) as the tag
// Orientation there, in an APP1 segment right after the start-of-image marker; an EXIF segment
// already in the data is replaced and every other byte of the data is kept, so the picture is
// not re-encoded. Other keys, non-text TIFF values and other orientations are left out.
//
// Threads: free functions, callable from any thread at once.

#include <plat/base/data.h>
#include <plat/base/error.h>
#include <plat/base/value.h>
#include <plat/gfx/image.h>

namespace plat::imageio {

// Fails for a quality that is not a number, when the image cannot be rendered, or on an injected
// failure (sim::fail_next_jpeg_encodes). Qualities outside 0…1 are brought into it.
base::Result<base::Data> jpeg_data(const gfx::Image& image, double quality);

// `jpeg` with the metadata's TIFF entries as its EXIF segment. Fails when the data is not a
// well-formed JPEG stream (other image types included), or on an injected failure
// (sim::fail_next_finalizes).
base::Result<base::Data> jpeg_data_with_metadata(const base::Data& jpeg,
                                                 const base::Dict& properties);

}  // namespace plat::imageio
