#include "card_alignment/spectral_sharpness.h"

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "card_alignment/row_bands.h"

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

// The blocks of the unshifted spectrum of `size` that hold the low frequencies: the cells within
// kLowFrequencyHalfSize of the centre of the centred spectrum (clipped to it). A spectrum less
// than two cells wide or high is never centred.
std::vector<cv::Rect> low_frequency_blocks(cv::Size size) {
  const bool centred = size.width >= 2 && size.height >= 2;
  const int cx = centred ? size.width / 2 : 0;
  const int cy = centred ? size.height / 2 : 0;
  const int x = size.width / 2;
  const int y = size.height / 2;
  const auto columns = centred_spans(std::max(0, x - kLowFrequencyHalfSize),
                                     std::min(size.width, x + kLowFrequencyHalfSize), cx,
                                     size.width);
  const auto rows = centred_spans(std::max(0, y - kLowFrequencyHalfSize),
                                  std::min(size.height, y + kLowFrequencyHalfSize), cy,
                                  size.height);
  std::vector<cv::Rect> blocks;
  for (const Span& r : rows) {
    for (const Span& c : columns) {
      const int row_offset = c.edge ? 0 : r.offset;
      const int column_offset = r.edge ? 0 : c.offset;
      blocks.emplace_back(c.begin + column_offset, r.begin + row_offset, c.end - c.begin,
                          r.end - r.begin);
    }
  }
  return blocks;
}

// The buffers of one measure, kept by each measuring thread so that frames of one size reuse
// them instead of faulting in fresh pages every time.
//
// The spectrum of a real image is conjugate-symmetric, and the inverse transform to a real image
// reads only its columns 0 to width / 2, so only those are computed: per image row, as complex
// numbers (`half_rows`), and transposed, one spectrum column a row (`half_columns`), for the
// transforms along the columns. A row transform of real values gives the packed form Re0, Re1,
// Im1, Re2, Im2, ...; written one float into a row of complex numbers it puts Re_k, Im_k in cell k
// for k >= 1, and only cell 0 (and, for an even width, the imaginary part of the last) need
// mending. The inverse reads the same packed form back from one float in.
//
// Computed this way, in bands of rows and columns run at once, the high-pass image is the same
// to the last bit as that of the full two-dimensional transforms.
struct Workspace {
  cv::Mat grey;          // 8-bit, for colour images
  cv::Mat values;        // 32-bit float: the grey image, then the high-pass magnitudes
  cv::Mat half_rows;     // floats, two a complex cell, cells 0 to width / 2 of each row
  cv::Mat half_columns;  // complex, one spectrum column a row

  cv::Mat half_row_cells() {
    return cv::Mat(half_rows.rows, half_rows.cols / 2, CV_32FC2, half_rows.data, half_rows.step);
  }
  cv::Mat packed_rows(int width) { return half_rows.colRange(1, width + 1); }
};

Workspace& thread_workspace() {
  thread_local Workspace workspace;
  return workspace;
}

// The grey rows `range` of `image` in 32-bit float, in `w.values`.
void grey_values(Workspace& w, const cv::Mat& image, cv::Range range) {
  cv::Mat grey = image.rowRange(range);
  if (image.channels() != 1) {
    cv::Mat converted = w.grey.rowRange(range);
    cv::cvtColor(grey, converted,
                 image.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
    grey = converted;
  }
  cv::Mat values = w.values.rowRange(range);
  grey.convertTo(values, CV_32F, 1, 0);
}

// The row transforms: the grey rows of `image` in `range` into cells 0 to width / 2 of their
// spectra, then transposed into the columns `range` of `half_columns`.
void transform_rows(Workspace& w, const cv::Mat& image, cv::Range range) {
  const int width = image.cols;
  grey_values(w, image, range);
  cv::Mat values = w.values.rowRange(range);
  cv::Mat packed = w.packed_rows(width).rowRange(range);
  cv::dft(values, packed, cv::DFT_ROWS, 0);
  for (int y = range.start; y < range.end; ++y) {
    float* cells = w.half_rows.ptr<float>(y);
    cells[0] = cells[1];
    cells[1] = 0;
    if (width % 2 == 0) cells[width + 1] = 0;
  }
  cv::Mat columns = w.half_columns.colRange(range);
  cv::transpose(w.half_row_cells().rowRange(range), columns);
}

// The column transforms of spectrum columns `range` there and back, scaled as one scaled
// two-dimensional transform, with the low frequencies zeroed between; transposed back into
// `half_rows`.
void filter_columns(Workspace& w, cv::Size size, cv::Range range) {
  cv::Mat columns = w.half_columns.rowRange(range);
  cv::dft(columns, columns, cv::DFT_ROWS, 0);
  columns.convertTo(columns, -1, 1.0 / (static_cast<double>(size.width) * size.height), 0);
  const cv::Rect kept(0, range.start, size.height, range.size());
  for (const cv::Rect& block : low_frequency_blocks(size)) {
    const cv::Rect transposed = cv::Rect(block.y, block.x, block.height, block.width) & kept;
    if (!transposed.empty()) w.half_columns(transposed).setTo(0);
  }
  cv::dft(columns, columns, cv::DFT_ROWS | cv::DFT_INVERSE, 0);
  cv::Mat rows = w.half_row_cells().colRange(range);
  cv::transpose(columns, rows);
}

// The inverse row transforms of the rows `range` into their magnitudes in `values`.
void inverse_rows(Workspace& w, int width, cv::Range range) {
  for (int y = range.start; y < range.end; ++y) {
    float* cells = w.half_rows.ptr<float>(y);
    cells[1] = cells[0];
  }
  cv::Mat detail = w.values.rowRange(range);
  cv::dft(w.packed_rows(width).rowRange(range), detail,
          cv::DFT_ROWS | cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT, 0);
  cv::absdiff(detail, cv::Scalar::all(0), detail);
}

// The high-pass magnitudes of an image one pixel wide or high, whose two-dimensional transform
// is one transform along its line, taken here as a whole.
void high_pass_of_line(Workspace& w, const cv::Mat& image) {
  grey_values(w, image, cv::Range::all());
  cv::Mat spectrum;
  cv::dft(w.values, spectrum, cv::DFT_COMPLEX_OUTPUT | cv::DFT_SCALE, 0);
  for (const cv::Rect& block : low_frequency_blocks(image.size())) spectrum(block).setTo(0);
  cv::dft(spectrum, w.values, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT, 0);
  cv::absdiff(w.values, cv::Scalar::all(0), w.values);
}

// The magnitudes of the high-pass image of the grey image of `image`, in `w.values`.
cv::Mat& high_pass_in(Workspace& w, const cv::Mat& image) {
  const cv::Size size = image.size();
  const int half_width = size.width / 2 + 1;
  if (image.channels() != 1) w.grey.create(size, CV_8UC1);
  w.values.create(size, CV_32FC1);
  if (size.width == 1 || size.height == 1) {
    high_pass_of_line(w, image);
    return w.values;
  }
  w.half_rows.create(size.height, 2 * half_width, CV_32FC1);
  w.half_columns.create(half_width, size.height, CV_32FC2);
  run_in_row_bands(size.height, [&](cv::Range r) { transform_rows(w, image, r); });
  run_in_row_bands(half_width, [&](cv::Range r) { filter_columns(w, size, r); });
  run_in_row_bands(size.height, [&](cv::Range r) { inverse_rows(w, size.width, r); });
  return w.values;
}

// mean_log_magnitude, taking the logarithms in place.
std::optional<double> mean_log_of(cv::Mat& magnitudes) {
  double largest = 0;
  cv::minMaxLoc(magnitudes, nullptr, &largest);
  if (largest <= 0) return std::nullopt;
  cv::log(magnitudes, magnitudes);
  cv::multiply(magnitudes, cv::Scalar::all(20), magnitudes, 1, -1);
  return cv::mean(magnitudes)[0];
}

}  // namespace

cv::Mat grey_image(const cv::Mat& image) {
  if (image.channels() == 1) return image.clone();
  cv::Mat grey;
  cv::cvtColor(image, grey, image.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  return grey;
}

cv::Mat high_pass_magnitudes(const cv::Mat& grey) {
  return high_pass_in(thread_workspace(), grey).clone();
}

std::optional<double> mean_log_magnitude(const cv::Mat& magnitudes) {
  cv::Mat logs = magnitudes.clone();
  return mean_log_of(logs);
}

std::optional<double> spectral_sharpness(const cv::Mat& image) {
  if (image.empty()) return std::nullopt;
  return mean_log_of(high_pass_in(thread_workspace(), image));
}

}  // namespace molk_zuzo::card_alignment
