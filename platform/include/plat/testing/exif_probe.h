#pragma once
// Reads the EXIF entries of a JPEG file back with libexif, independently of the writer under
// test: the text entries and the orientation of the first image directory. Linked into the test
// programs (molk_test_main). Every function may be called from any thread.

#include <string>

#include <libexif/exif-tag.h>

#include <plat/base/data.h>

namespace plat::testing {

// Whether the file has an EXIF segment that libexif reads.
bool has_exif(const base::Data& jpeg);
// The text of an ASCII entry (Software, Artist, DateTime): "<missing>" without the entry,
// "<no EXIF>" without an EXIF segment.
std::string exif_text(const base::Data& jpeg, ExifTag tag);
// The Orientation entry (1 to 8); 0 without it or without an EXIF segment.
int exif_orientation(const base::Data& jpeg);

}  // namespace plat::testing
