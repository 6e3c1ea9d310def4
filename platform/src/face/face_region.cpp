#include "face/face_region.h"

#include <opencv2/imgproc.hpp>

namespace plat::face {

FaceRegion FaceRegion::turned_half() const {
  return {centre, side, float(angle + CV_PI)};
}

cv::Mat crop_of(const cv::Mat& bgr, const FaceRegion& region, int side, cv::Matx23d* to_crop) {
  // Turn the region upright about its centre, scale it to the side, move its centre to the
  // crop's.
  const double scale = side / double(region.side);
  cv::Matx23d m = cv::getRotationMatrix2D(region.centre, -region.angle * 180.0 / CV_PI, scale);
  m(0, 2) += side / 2.0 - region.centre.x;
  m(1, 2) += side / 2.0 - region.centre.y;
  cv::Mat crop;
  cv::warpAffine(bgr, crop, m, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
  if (to_crop) *to_crop = m;
  return crop;
}

}  // namespace plat::face
