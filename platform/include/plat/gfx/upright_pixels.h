#pragma once
// A matrix turned (and mirrored) to show upright, pixel for pixel. A free function; safe from any
// thread.

#include <opencv2/core.hpp>

#include <plat/gfx/orientation.h>

namespace plat::gfx {

// The matrix turned as `o` says, exact: every pixel lands where upright_transform sends its
// centre, nothing is blended. Shares `src` for `up` and for an empty matrix.
// REQUIRES: at most 4 channels; sides below 32768.
cv::Mat upright_pixels(const cv::Mat& src, Orientation o);

}  // namespace plat::gfx
