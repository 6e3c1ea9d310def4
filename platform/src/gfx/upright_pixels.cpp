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
  // The transform maps edges; pixel centres sit half a pixel in, so the index map is
  // index' = A * (index + 0.5) + t - 0.5: whole numbers for the quarter turns, so nearest-
  // neighbour sampling copies each pixel unchanged. One pass spread over OpenCV's threads,
  // where cv::rotate transposes, then flips.
  const geo::Size upright = upright_size(stored, o);
  const cv::Matx23d index_map(t.a, t.c, t.tx + (t.a + t.c - 1) / 2,  //
                              t.b, t.d, t.ty + (t.b + t.d - 1) / 2);
  cv::warpAffine(src, turned, index_map, cv::Size(int(upright.width), int(upright.height)),
                 cv::INTER_NEAREST);
  return turned;
}

}  // namespace plat::gfx
