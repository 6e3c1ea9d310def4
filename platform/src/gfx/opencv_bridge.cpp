/*
 * Converts between Images and OpenCV matrices. to_mat resizes the stored pixels to the image's
 * point size, at one pixel per point, and can force alpha to 255. from_mat copies an 8-bit matrix
 * of 1, 3 or 4 channels into a new bitmap image.
 */
#include <plat/gfx/opencv_bridge.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "gfx/pixels.h"

namespace plat::gfx {

cv::Mat to_mat(const Image& image, bool alpha) {
  const cv::Mat stored = pixels::stored_pixels(image);
  const geo::Size points = image.size();
  // Each side is rounded and kept at least 1; for example, a 0.4 by 10.6 point image gives a 1 by
  // 11 matrix.
  const cv::Size size(std::max(1, static_cast<int>(std::lround(points.width))),
                      std::max(1, static_cast<int>(std::lround(points.height))));
  cv::Mat out;
  if (stored.size() == size) {
    out = stored.clone();
  } else {
    cv::resize(stored, out, size, 0, 0, cv::INTER_LINEAR);
  }
  if (!alpha && out.channels() == 4) {
    const int alpha_channel[] = {0, 3};
    cv::Mat opaque(out.size(), CV_8UC1, cv::Scalar(255));
    cv::mixChannels(&opaque, 1, &out, 1, alpha_channel, 1);
  }
  return out;
}

Image from_mat(const cv::Mat& mat) {
  CV_Assert(mat.depth() == CV_8U && !mat.empty());
  cv::Mat pixels;
  switch (mat.channels()) {
    case 1: pixels = mat.clone(); break;
    case 3: cv::cvtColor(mat, pixels, cv::COLOR_RGB2RGBA); break;
    case 4: pixels = mat.clone(); break;
    default: CV_Error(cv::Error::StsBadArg, "from_mat takes 1, 3 or 4 channels");
  }
  return Image::from_bitmap(Bitmap::make(std::move(pixels)));
}

}  // namespace plat::gfx
