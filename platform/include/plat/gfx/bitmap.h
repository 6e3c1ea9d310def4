#pragma once
// An immutable bitmap: CV_8UC4 in R, G, B, A order (straight alpha) or CV_8UC1 grey. Held by
// `std::shared_ptr<const Bitmap>`; safe to read from any thread.

#include <memory>

#include <opencv2/core.hpp>

#include <plat/geo/rect.h>

namespace plat::gfx {

class Bitmap {
 public:
  // Takes the matrix as it is (no copy); the caller must not modify it afterwards.
  // REQUIRES: CV_8UC4 (RGBA) or CV_8UC1, not empty.
  static std::shared_ptr<const Bitmap> make(cv::Mat pixels);

  int width() const { return pixels_.cols; }
  int height() const { return pixels_.rows; }
  bool is_grey() const { return pixels_.channels() == 1; }
  const cv::Mat& pixels() const { return pixels_; }
  // Crop to a pixel rectangle (made integral) intersected with the bounds; none when the
  // intersection is empty or the rectangle is not finite. Shares the pixels.
  std::shared_ptr<const Bitmap> cropped(const geo::Rect& rect) const;

  explicit Bitmap(cv::Mat pixels) : pixels_(std::move(pixels)) {}

 private:
  cv::Mat pixels_;
};

}  // namespace plat::gfx
