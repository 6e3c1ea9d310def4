/*
 * Builds an EXIF block from a property dictionary with libexif. The TIFF software, artist and
 * date-time strings and a valid orientation go into the first image directory in Intel byte order,
 * and the saved bytes are copied into a vector. Every libexif object is held by a unique_ptr whose
 * deleter releases it, so each early return frees what was made. Missing or wrongly typed
 * properties are left out without error; only allocation or save failures give codec_failure.
 */
#include "imageio/exif_segment.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <libexif/exif-data.h>

#include <plat/base/status.h>
#include <plat/imageio/property_keys.h>

#include "imageio/error.h"

namespace plat::imageio {
namespace {

struct ExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct ExifEntryRelease {
  void operator()(ExifEntry* entry) const { exif_entry_unref(entry); }
};
struct SavedBytesRelease {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;
using ExifEntryPtr = std::unique_ptr<ExifEntry, ExifEntryRelease>;

struct TiffTag {
  std::string_view key;
  ExifTag tag;
};
// Entries are added in the order of this table.
constexpr TiffTag tiff_tags[] = {
    {key::tiff_software, EXIF_TAG_SOFTWARE},
    {key::tiff_artist, EXIF_TAG_ARTIST},
    {key::tiff_date_time, EXIF_TAG_DATE_TIME},
};

// Adds an ASCII entry (the text and its terminating zero) to the first image directory.
base::Status add_text(ExifData& exif, ExifTag tag, const std::string& text) {
  // Releasing the unique_ptr on return drops only this function's reference; the content keeps the
  // one exif_content_add_entry took.
  ExifEntryPtr entry(exif_entry_new());
  if (!entry) return make_error(base::code::codec_failure, "no memory for an EXIF entry");
  // The size counts the terminating zero, so "abc" gives 4 bytes and 4 components.
  const size_t size = text.size() + 1;
  // The entry frees its data with the default allocator, which exif_entry_new uses.
  entry->data = static_cast<unsigned char*>(std::calloc(size, 1));
  if (!entry->data) return make_error(base::code::codec_failure, "no memory for an EXIF entry");
  std::memcpy(entry->data, text.data(), text.size());
  entry->size = static_cast<unsigned int>(size);
  entry->components = size;
  entry->format = EXIF_FORMAT_ASCII;
  entry->tag = tag;
  exif_content_add_entry(exif.ifd[EXIF_IFD_0], entry.get());
  return {};
}

// Adds the orientation (a SHORT) to the first image directory.
base::Status add_orientation(ExifData& exif, int orientation) {
  ExifEntryPtr entry(exif_entry_new());
  if (!entry) return make_error(base::code::codec_failure, "no memory for an EXIF entry");
  exif_content_add_entry(exif.ifd[EXIF_IFD_0], entry.get());
  // exif_entry_initialize gives the entry its format and data for the orientation tag; null data
  // afterwards means that allocation failed.
  exif_entry_initialize(entry.get(), EXIF_TAG_ORIENTATION);
  if (!entry->data) return make_error(base::code::codec_failure, "no memory for an EXIF entry");
  // Written in the block's byte order, set to Intel in exif_block.
  exif_set_short(entry->data, exif_data_get_byte_order(&exif),
                 static_cast<ExifShort>(orientation));
  return {};
}

// The whole number from 1 to 8 under {orientation}, if any.
std::optional<int> orientation_of(const base::Dict& properties) {
  const auto value = base::lookup(properties, key::orientation);
  const auto number = value ? value->as_double() : std::nullopt;
  // Non-integers and values outside 1 to 8 are dropped: 3.0 passes as 3, while 2.5 and 9 give
  // none.
  if (!number || *number != std::floor(*number) || *number < 1 || *number > 8) return std::nullopt;
  return static_cast<int>(*number);
}

}  // namespace

base::Result<std::vector<uint8_t>> exif_block(const base::Dict& properties) {
  ExifDataPtr exif(exif_data_new());
  if (!exif) return make_error(base::code::codec_failure, "no memory for EXIF data");
  exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_INTEL);
  exif_data_set_data_type(exif.get(), EXIF_DATA_TYPE_COMPRESSED);

  const auto tiff = base::lookup(properties, key::tiff);
  // A tiff value that is not a dictionary counts as absent.
  const base::Dict* entries = tiff ? tiff->dict_if() : nullptr;
  for (const TiffTag& tiff_tag : tiff_tags) {
    const auto value = entries ? base::lookup(*entries, tiff_tag.key) : std::nullopt;
    // A value that is not a string is skipped.
    const std::string* text = value ? value->string_if() : nullptr;
    if (!text) continue;
    // The first failure stops the build and is returned.
    if (auto status = add_text(*exif, tiff_tag.tag, *text); !status) return status.error();
  }

  if (const auto orientation = orientation_of(properties)) {
    if (auto status = add_orientation(*exif, *orientation); !status) return status.error();
  }

  unsigned char* saved = nullptr;
  unsigned int size = 0;
  // libexif allocates the output, and `owned` frees it on every path below.
  exif_data_save_data(exif.get(), &saved, &size);
  std::unique_ptr<unsigned char, SavedBytesRelease> owned(saved);
  // Empty output is reported as an error rather than returned.
  if (!saved || size == 0) return make_error(base::code::codec_failure, "EXIF data not written");
  return std::vector<uint8_t>(saved, saved + size);
}

}  // namespace plat::imageio
