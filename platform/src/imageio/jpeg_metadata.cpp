/*
 * Replaces the EXIF metadata of a JPEG stream. The header segments up to the first scan are
 * copied, except APP1 segments that start with the EXIF signature. A new APP1 built from the
 * properties goes right after the start-of-image marker. Everything from the start-of-scan marker
 * on is copied unchanged.
 */
#include <plat/imageio/jpeg.h>

#include <cstring>
#include <vector>

#include "imageio/error.h"
#include "imageio/exif_segment.h"
#include "imageio/sim_state.h"

namespace plat::imageio {
namespace {

constexpr uint8_t marker_prefix = 0xFF;
constexpr uint8_t start_of_image = 0xD8;
constexpr uint8_t end_of_image = 0xD9;
constexpr uint8_t start_of_scan = 0xDA;
constexpr uint8_t app1 = 0xE1;
constexpr char exif_signature[] = {'E', 'x', 'i', 'f', 0, 0};
// The length field counts its own two bytes, so a payload holds at most 65533 bytes.
constexpr size_t largest_segment_payload = 0xFFFF - 2;

bool stands_alone(uint8_t marker) {
  // TEM and RST0 to RST7 carry no length field.
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

bool is_exif(std::span<const uint8_t> payload) {
  return payload.size() >= sizeof exif_signature &&
         std::memcmp(payload.data(), exif_signature, sizeof exif_signature) == 0;
}

// The segments between the start-of-image marker and the first scan, without EXIF segments,
// followed by the rest of the stream as it is. Fails when the stream is not well formed.
base::Result<std::vector<uint8_t>> stream_without_exif(std::span<const uint8_t> bytes) {
  const auto malformed = [] {
    return make_error(base::code::invalid_argument, "the data is not a JPEG stream");
  };
  if (bytes.size() < 4 || bytes[0] != marker_prefix || bytes[1] != start_of_image)
    return malformed();
  std::vector<uint8_t> kept;
  // Starts past the start-of-image marker, which the caller writes itself.
  size_t position = 2;
  while (true) {
    if (position >= bytes.size() || bytes[position] != marker_prefix) return malformed();
    size_t marker_at = position;
    while (marker_at < bytes.size() && bytes[marker_at] == marker_prefix) ++marker_at;
    if (marker_at >= bytes.size()) return malformed();
    const uint8_t marker = bytes[marker_at];
    if (marker == start_of_scan) {
      // The scan and all that follows it, entropy data included, is copied without parsing.
      kept.insert(kept.end(), bytes.begin() + position, bytes.end());
      return kept;
    }
    if (marker == end_of_image) return malformed();
    if (stands_alone(marker)) {
      kept.insert(kept.end(), bytes.begin() + position, bytes.begin() + marker_at + 1);
      position = marker_at + 1;
      continue;
    }
    if (marker_at + 2 >= bytes.size()) return malformed();
    // Big-endian length including its own two bytes: FF E1 00 10 gives length 16, a 14-byte
    // payload at marker_at + 3, and end at marker_at + 17.
    const size_t length = (size_t{bytes[marker_at + 1]} << 8) | bytes[marker_at + 2];
    const size_t end = marker_at + 1 + length;
    if (length < 2 || end > bytes.size()) return malformed();
    // Only APP1 segments with the EXIF signature are dropped; every other segment is kept as it
    // stands.
    if (!(marker == app1 && is_exif(bytes.subspan(marker_at + 3, length - 2))))
      kept.insert(kept.end(), bytes.begin() + position, bytes.begin() + end);
    position = end;
  }
}

}  // namespace

base::Result<base::Data> jpeg_data_with_metadata(const base::Data& jpeg,
                                                 const base::Dict& properties) {
  auto rest = stream_without_exif(jpeg.bytes());
  if (!rest) return rest.error();
  auto exif = exif_block(properties);
  if (!exif) return exif.error();
  if (exif->size() > largest_segment_payload)
    return make_error(base::code::invalid_argument, "the metadata does not fit an APP1 segment");
  // Checked after all validation, so it fires only for input that would otherwise succeed.
  if (sim_state::take_finalize_failure())
    return make_error(base::code::io_failure, "the image could not be finalized (injected)");

  const size_t segment_length = exif->size() + 2;
  // Example: a 1000-byte block gives length 1002, written as 0x03 0xEA.
  std::vector<uint8_t> out{marker_prefix, start_of_image, marker_prefix, app1,
                           static_cast<uint8_t>(segment_length >> 8),
                           static_cast<uint8_t>(segment_length & 0xFF)};
  out.reserve(out.size() + exif->size() + rest->size());
  out.insert(out.end(), exif->begin(), exif->end());
  out.insert(out.end(), rest->begin(), rest->end());
  return base::Data(std::move(out));
}

}  // namespace plat::imageio
