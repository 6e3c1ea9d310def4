#pragma once
// Whether pixels are wholly opaque, the case where drawing them over anything only copies them.
// A free function; safe from any thread.

#include <opencv2/core.hpp>

namespace plat::gfx {

// True when every pixel of a CV_8UC4 matrix in R, G, B, A order has alpha 255; false for any
// other type.
bool is_opaque_rgba(const cv::Mat& pixels);

}  // namespace plat::gfx
