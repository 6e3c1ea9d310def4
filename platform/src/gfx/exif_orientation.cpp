/*
 * Reads the orientation from a TIFF-structured EXIF block by hand. It checks the byte-order mark,
 * follows the offset to the first directory and scans that directory's twelve-byte entries for the
 * orientation tag. Values 1 to 8 map onto an Orientation; anything else, a damaged block or a
 * missing tag gives up.
 */
#include "gfx/exif_orientation.h"

namespace plat::gfx {

Orientation exif_orientation(std::span<const uint8_t> tiff) {
  if (tiff.size() < 8 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M')) {
    return Orientation::up;
  }
  const bool little_endian = tiff[0] == 'I';
  // Reads a 1 to 4 byte unsigned number at `at` in the block's byte order. For example, bytes 08
  // 00 read as 8 in an 'II' block and as 2048 in an 'MM' block.
  auto read = [&](size_t at, size_t bytes) -> uint32_t {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
      const uint32_t byte = tiff[at + i];
      value |= little_endian ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
    }
    return value;
  };
  const size_t directory = read(4, 4);
  // Keeps the two-byte entry count inside the block; entries that run past the end stop the scan
  // below.
  if (directory > tiff.size() - 2) return Orientation::up;
  const size_t entries = read(directory, 2);
  constexpr uint32_t orientation_tag = 0x0112;
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + 12 * i;
    if (entry + 12 > tiff.size()) break;
    if (read(entry, 2) != orientation_tag) continue;
    constexpr Orientation by_value[] = {Orientation::up,
                                        Orientation::up_mirrored,
                                        Orientation::down,
                                        Orientation::down_mirrored,
                                        Orientation::left_mirrored,
                                        Orientation::right,
                                        Orientation::right_mirrored,
                                        Orientation::left};
    const uint32_t value = read(entry + 8, 2);
    return value >= 1 && value <= 8 ? by_value[value - 1] : Orientation::up;
  }
  return Orientation::up;
}

}  // namespace plat::gfx
