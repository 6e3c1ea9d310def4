#pragma once
// The Laplacian sharpness measure: the variance of the Laplacian of a grey image; the larger,
// the sharper. Plain functions without state; safe on any thread.

#include <opencv2/core/mat.hpp>

#include <plat/geo/point.h>

namespace molk_zuzo::card_alignment {

// The size an image of `size` is redrawn at before it is measured: 700 wide for a landscape or
// square image, 500 wide for a portrait one, the height keeping the proportions.
plat::geo::Size laplacian_measure_size(plat::geo::Size size);

// The variance of the 64-bit Laplacian (aperture 1) of the grey image of `image`. The grey
// conversion uses the BGR weights although the matrices of this library are in R, G, B, A
// order, so red and blue weigh swapped.
// REQUIRES: a non-empty 8-bit matrix with 3 or 4 channels.
double laplacian_variance(const cv::Mat& image);

}  // namespace molk_zuzo::card_alignment
