#pragma once
// Pictures for the image-file tests: random pixels, and the EXIF orientation a file can carry.
// Linked into the test programs (molk_test_main). Every function may be called from any thread.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace plat::testing {

// `width` x `height` pixels of OpenCV type `type`, each sample random over its whole range.
cv::Mat varied_pixels(int width, int height, int type);

// An EXIF block, from its TIFF header on, giving only an orientation.
std::vector<uint8_t> exif_orientation_block(int orientation);

// The JPEG file `jpeg` with an EXIF segment giving `orientation` after its start marker.
std::vector<uint8_t> with_exif_orientation(std::vector<uint8_t> jpeg, int orientation);

}  // namespace plat::testing
