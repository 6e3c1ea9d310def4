#pragma once
// Views of pixel buffers and OpenCV matrices as encoder pictures.

#include <opencv2/core.hpp>

#include <plat/gfx/pixel_buffer.h>

#include "av/video_encoder.h"

namespace plat::av {

// The picture of a locked pixel buffer; format none when the buffer has no memory.
Picture picture_of(const gfx::PixelBuffer& buffer);
// The picture of a CV_8UC4 matrix in B, G, R, A order.
Picture picture_of_bgra(const cv::Mat& bgra);

}  // namespace plat::av
