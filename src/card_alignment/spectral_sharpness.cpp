#include "card_alignment/spectral_sharpness.h"

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace molk_zuzo::card_alignment {
namespace {

// Half the side of the zeroed block of low frequencies.
constexpr int kLowFrequencyHalfSize = 60;

// Cells [begin, end) along one axis of the centred spectrum, which lie at [begin + offset,
// end + offset) of the unshifted one. Centring swaps the two halves of `half` cells of an axis;
// with an odd size the last cell (the edge) stays in place, and so does the rest of its row or
// column: those cells are not moved along the other axis either.
struct Span {
  int begin;
  int end;
  int offset;
  bool edge;
};

// The spans of the centred spectrum's cells [begin, end) along an axis of `size` cells centred
// at `half`: at most three, empty ones left out.
std::vector<Span> centred_spans(int begin, int end, int half, int size) {
  std::vector<Span> spans;
  auto add = [&](int first, int last, int offset, bool edge) {
    if (first < last) spans.push_back({first, last, offset, edge});
  };
  add(begin, std::min(end, half), half, false);
  add(std::max(begin, half), std::min(end, 2 * half), -half, false);
  add(std::max(begin, 2 * half), std::min(end, size), 0, true);
  return spans;
}

// Zeroes the block of low frequencies, the cells within kLowFrequencyHalfSize of the centre of
// the centred spectrum (clipped to it), where they lie in the unshifted spectrum. A spectrum
// less than two cells wide or high is never centred.
void zero_low_frequencies(cv::Mat& spectrum) {
  const bool centred = spectrum.cols >= 2 && spectrum.rows >= 2;
  const int cx = centred ? spectrum.cols / 2 : 0;
  const int cy = centred ? spectrum.rows / 2 : 0;
  const int x = spectrum.cols / 2;
  const int y = spectrum.rows / 2;
  const auto columns = centred_spans(std::max(0, x - kLowFrequencyHalfSize),
                                     std::min(spectrum.cols, x + kLowFrequencyHalfSize), cx,
                                     spectrum.cols);
  const auto rows = centred_spans(std::max(0, y - kLowFrequencyHalfSize),
                                  std::min(spectrum.rows, y + kLowFrequencyHalfSize), cy,
                                  spectrum.rows);
  for (const Span& r : rows) {
    for (const Span& c : columns) {
      const int row_offset = c.edge ? 0 : r.offset;
      const int column_offset = r.edge ? 0 : c.offset;
      spectrum(cv::Range(r.begin + row_offset, r.end + row_offset),
               cv::Range(c.begin + column_offset, c.end + column_offset))
          .setTo(0);
    }
  }
}

}  // namespace

cv::Mat grey_image(const cv::Mat& image) {
  if (image.channels() == 1) return image.clone();
  cv::Mat grey;
  cv::cvtColor(image, grey, image.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  return grey;
}

cv::Mat high_pass_magnitudes(const cv::Mat& grey) {
  cv::Mat values;
  grey.convertTo(values, CV_32F, 1, 0);
  cv::Mat spectrum;
  cv::dft(values, spectrum, cv::DFT_COMPLEX_OUTPUT | cv::DFT_SCALE, 0);
  zero_low_frequencies(spectrum);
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
