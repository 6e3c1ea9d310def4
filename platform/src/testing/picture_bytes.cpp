/*
 * Builds image test inputs: random pixels, and a JPEG with an EXIF orientation tag added.
 */
#include <plat/testing/picture_bytes.h>

namespace plat::testing {

cv::Mat varied_pixels(int width, int height, int type) {
  cv::Mat pixels(height, width, type);
  // randu's upper bound is exclusive, so 16-bit pixels span 0 to 65535 and others 0 to 255.
  cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(pixels.depth() == CV_16U ? 65536 : 256));
  return pixels;
}

std::vector<uint8_t> exif_orientation_block(int orientation) {
  // A big-endian TIFF header with one IFD entry: tag 0x0112, type SHORT, count 1, the orientation
  // in the value's low byte, then a zero next-IFD offset.
  return {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
          0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<uint8_t>(orientation),
          0,    0,    0, 0,  0, 0};
}

std::vector<uint8_t> with_exif_orientation(std::vector<uint8_t> jpeg, int orientation) {
  std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> block = exif_orientation_block(orientation);
  segment.insert(segment.end(), block.begin(), block.end());
  // The APP1 length counts itself but not the FF E1 marker: 36 bytes give 34, which fits the low
  // byte alone.
  segment[3] = static_cast<uint8_t>(segment.size() - 2);
  // The segment goes right after the 2-byte start-of-image marker.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

}  // namespace plat::testing
