/*
 * Sizes the redraw for the sharpness test and measures the variance of a grey image's Laplacian as
 * the square of the deviation from meanStdDev.
 */
#include "card_alignment/laplacian_sharpness.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace molk_zuzo::card_alignment {

plat::geo::Size laplacian_measure_size(plat::geo::Size size) {
  const double width = size.width >= size.height ? 700 : 500;
  // For example, 1000 x 500 gives 700 x 350.
  return {width, width / (size.width / size.height)};
}

double laplacian_variance(const cv::Mat& image) {
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  cv::Mat laplacian;
  cv::Laplacian(grey, laplacian, CV_64F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
  cv::Scalar mean;
  cv::Scalar deviation;
  cv::meanStdDev(laplacian, mean, deviation);
  return deviation[0] * deviation[0];
}

}  // namespace molk_zuzo::card_alignment
