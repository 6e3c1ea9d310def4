#include "card_alignment/spectral_sharpness.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace molk_zuzo::card_alignment {
namespace {

// Half the side of the zeroed block of low frequencies.
constexpr int kLowFrequencyHalfSize = 60;

// Exchanges the quadrants of cx columns by cy rows diagonally, moving the spectrum's origin to
// (cx, cy) and back; with an odd width or height the last column or row stays in place.
void exchange_quadrants(cv::Mat& spectrum, int cx, int cy) {
  if (cx == 0 || cy == 0) return;
  cv::Mat q0(spectrum, cv::Rect(0, 0, cx, cy));
  cv::Mat q1(spectrum, cv::Rect(cx, 0, cx, cy));
  cv::Mat q2(spectrum, cv::Rect(0, cy, cx, cy));
  cv::Mat q3(spectrum, cv::Rect(cx, cy, cx, cy));
  cv::Mat temporary;
  q0.copyTo(temporary);
  q3.copyTo(q0);
  temporary.copyTo(q3);
  q1.copyTo(temporary);
  q2.copyTo(q1);
  temporary.copyTo(q2);
}

}  // namespace

cv::Mat grey_image(const cv::Mat& image) {
  if (image.channels() == 1) return image.clone();
  cv::Mat grey;
  cv::cvtColor(image, grey, image.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  return grey;
}

cv::Mat high_pass_magnitudes(const cv::Mat& grey) {
  const int cx = grey.cols / 2;
  const int cy = grey.rows / 2;
  cv::Mat values;
  grey.convertTo(values, CV_32F, 1, 0);
  cv::Mat spectrum;
  cv::dft(values, spectrum, cv::DFT_COMPLEX_OUTPUT | cv::DFT_SCALE, 0);
  exchange_quadrants(spectrum, cx, cy);
  const cv::Rect low_frequencies(cx - kLowFrequencyHalfSize, cy - kLowFrequencyHalfSize,
                                 2 * kLowFrequencyHalfSize, 2 * kLowFrequencyHalfSize);
  spectrum(low_frequencies & cv::Rect(0, 0, spectrum.cols, spectrum.rows)).setTo(0);
  exchange_quadrants(spectrum, cx, cy);
  cv::Mat detail;
  cv::dft(spectrum, detail, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT, 0);
  cv::absdiff(detail, cv::Scalar::all(0), detail);
  return detail;
}

std::optional<double> mean_log_magnitude(const cv::Mat& magnitudes) {
  double largest = 0;
  cv::minMaxLoc(magnitudes, nullptr, &largest);
  if (largest <= 0) return std::nullopt;
  cv::Mat logs;
  cv::log(magnitudes, logs);
  cv::multiply(logs, cv::Scalar::all(20), logs, 1, -1);
  return cv::mean(logs)[0];
}

std::optional<double> spectral_sharpness(const cv::Mat& image) {
  if (image.empty()) return std::nullopt;
  return mean_log_magnitude(high_pass_magnitudes(grey_image(image)));
}

}  // namespace molk_zuzo::card_alignment
