#include <plat/gfx/upright_pixels.h>

#include <opencv2/imgproc.hpp>

namespace plat::gfx {

cv::Mat upright_pixels(const cv::Mat& src, Orientation o) {
  if (o == Orientation::up || src.empty()) return src;
  const geo::Size stored{double(src.cols), double(src.rows)};
  const geo::Transform t = upright_transform(stored, o);
  cv::Mat turned;
  if (!swaps_sides(o)) {
    // A mirror across one or both axes: cv::flip is a single copying pass.
    const bool across_x = t.a < 0, across_y = t.d < 0;
    cv::flip(src, turned, across_x && across_y ? -1 : across_x ? 1 : 0);
    return turned;
  }
  // A quarter turn is a transpose followed by at most one mirror: two copying passes that each
  // run at about the speed of a plain copy, where sampling through the transform is several
  // times slower.
  cv::transpose(src, turned);
  switch (o) {
    case Orientation::right: cv::flip(turned, turned, 1); break;
    case Orientation::left: cv::flip(turned, turned, 0); break;
    case Orientation::right_mirrored: cv::flip(turned, turned, -1); break;
    default: break;  // left_mirrored: the transpose itself
  }
  return turned;
}

}  // namespace plat::gfx
