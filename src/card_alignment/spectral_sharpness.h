#pragma once
// The spectral sharpness measure: how much fine detail an image keeps once the spatial
// frequencies within 60 cells of the spectrum's centre are removed. The mean of 20 * ln|x| over
// the high-pass image; the larger, the sharper.
// Thread contract: callable from any thread, several at once. A measure runs its transforms in
// bands on the global user-initiated queue as well as on the calling thread and returns when they
// are done; each calling thread keeps its buffers for the next image (about 27 MB for a 1920 x
// 1080 frame). Writes no console lines.

#include <optional>

#include <opencv2/core/mat.hpp>

namespace molk_zuzo::card_alignment {

// The 8-bit grey image of a 1-channel (grey), 3-channel (RGB) or 4-channel (RGBA) 8-bit matrix.
// REQUIRES: 1, 3 or 4 channels of 8 bits.
cv::Mat grey_image(const cv::Mat& image);

// |x| of the high-pass image of `grey`: forward transform, the block of 120 x 120 cells around
// the centre of the centred spectrum zeroed (clipped to the spectrum), inverse transform.
// 32-bit float, the size of `grey`. REQUIRES: a non-empty 1-channel matrix.
cv::Mat high_pass_magnitudes(const cv::Mat& grey);

// The mean of 20 * ln of the magnitudes; none when the largest is 0 or less (no fine detail).
// A magnitude of exactly 0 counts with the logarithm OpenCV gives for it.
// REQUIRES: a non-empty 32-bit float 1-channel matrix of non-negative values.
std::optional<double> mean_log_magnitude(const cv::Mat& magnitudes);

// The measure of an 8-bit image with 1, 3 or 4 channels; none when it has no fine detail at all
// (including an image without pixels).
std::optional<double> spectral_sharpness(const cv::Mat& image);

}  // namespace molk_zuzo::card_alignment
