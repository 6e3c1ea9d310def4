/*
 * Makes a video source from one still picture. `open` scales the picture to cover the requested
 * size, crops the centre and stores the result. Each `read_into` then copies that stored frame, so
 * `open` must come first.
 */
#include "still_camera.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace molk_demo {

StillCamera::StillCamera(cv::Mat bgra) : picture_(std::move(bgra)) {}

plat::base::Status StillCamera::open(const plat::capture::FrameRequest& request) {
  if (request.width <= 0 || request.height <= 0) {
    return plat::base::Error("molk_demo", plat::base::code::invalid_argument,
                             "the still camera was asked for an empty picture");
  }
  // The larger ratio makes the picture cover both sides. For example, 1000x500 asked for 400x400
  // gives max(0.4, 0.8) = 0.8, so the picture is scaled to 800x400 and the crop starts at x = 200.
  const double scale =
      std::max(double(request.width) / picture_.cols, double(request.height) / picture_.rows);
  cv::Mat scaled;
  // `std::max` keeps rounding from leaving the scaled size below the request, so the crop stays
  // inside.
  cv::resize(picture_, scaled,
             cv::Size(std::max(request.width, int(picture_.cols * scale + 0.5)),
                      std::max(request.height, int(picture_.rows * scale + 0.5))),
             0, 0, cv::INTER_AREA);
  const cv::Rect crop((scaled.cols - request.width) / 2, (scaled.rows - request.height) / 2,
                      request.width, request.height);
  frame_ = scaled(crop).clone();
  return {};
}

plat::base::Result<plat::capture::SourceFrame> StillCamera::read_into(cv::Mat& picture) {
  frame_.copyTo(picture);
  return plat::capture::SourceFrame{};
}

plat::capture::VideoSourceFactory still_camera(cv::Mat bgra) {
  return [bgra = std::move(bgra)] { return std::make_unique<StillCamera>(bgra); };
}

}  // namespace molk_demo
