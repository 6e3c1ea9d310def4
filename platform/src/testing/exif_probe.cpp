/*
 * Parses EXIF data from JPEG bytes with libexif and reads text and orientation entries from IFD 0
 * only. Each parse is owned by a unique_ptr that calls exif_data_unref.
 */
#include <plat/testing/exif_probe.h>

#include <memory>

#include <libexif/exif-data.h>

namespace plat::testing {
namespace {

using ExifPtr = std::unique_ptr<ExifData, void (*)(ExifData*)>;

ExifPtr exif_of(const base::Data& jpeg) {
  return ExifPtr(exif_data_new_from_data(jpeg.data(), static_cast<unsigned int>(jpeg.size())),
                 exif_data_unref);
}

}  // namespace

bool has_exif(const base::Data& jpeg) { return static_cast<bool>(exif_of(jpeg)); }

std::string exif_text(const base::Data& jpeg, ExifTag tag) {
  const auto exif = exif_of(jpeg);
  if (!exif) return "<no EXIF>";
  const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], tag);
  if (!entry) return "<missing>";
  // Subtracting one from the size drops the terminating NUL stored in ASCII entries.
  return std::string(reinterpret_cast<const char*>(entry->data), entry->size - 1);
}

int exif_orientation(const base::Data& jpeg) {
  const auto exif = exif_of(jpeg);
  if (!exif) return 0;
  const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // Missing EXIF data or a missing tag gives 0; otherwise the value is decoded in the file's own
  // byte order.
  return entry ? exif_get_short(entry->data, exif_data_get_byte_order(exif.get())) : 0;
}

}  // namespace plat::testing
