#include "capture/picture_fit.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace plat::capture::detail {

namespace {

// The centre of `size` with the aspect ratio num : den.
cv::Rect centre_with_aspect(cv::Size size, double num, double den) {
  const double wanted = num / den;
  if (static_cast<double>(size.width) / size.height > wanted) {
    const int width = std::max(1, static_cast<int>(size.height * wanted));
    return {(size.width - width) / 2, 0, width, size.height};
  }
  const int height = std::max(1, static_cast<int>(size.width / wanted));
  return {0, (size.height - height) / 2, size.width, height};
}

}  // namespace

void fit_picture(const cv::Mat& picture, Mount mount, cv::Mat& frame) {
  cv::Mat source = picture;
  if (mount == Mount::portrait_phone) {
    // A phone held upright sees a 9:16 scene; its sensor holds it turned a quarter counter-
    // clockwise.
    cv::rotate(picture(centre_with_aspect(picture.size(), 9, 16)), source,
               cv::ROTATE_90_COUNTERCLOCKWISE);
  }
  const cv::Mat region = source(centre_with_aspect(source.size(), frame.cols, frame.rows));
  const bool same_size = region.size() == frame.size();
  if (region.channels() == 4) {
    if (same_size)
      region.copyTo(frame);
    else
      cv::resize(region, frame, frame.size(), 0, 0, cv::INTER_AREA);
    return;
  }
  cv::Mat scaled = region;
  if (!same_size) cv::resize(region, scaled, frame.size(), 0, 0, cv::INTER_AREA);
  cv::cvtColor(scaled, frame, region.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
}

}  // namespace plat::capture::detail
