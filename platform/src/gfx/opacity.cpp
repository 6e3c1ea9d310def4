#include <plat/gfx/opacity.h>

namespace plat::gfx {

bool is_opaque_rgba(const cv::Mat& pixels) {
  if (pixels.type() != CV_8UC4) return false;
  for (int y = 0; y < pixels.rows; ++y) {
    // The whole row's alphas are gathered before the test, a loop the compiler vectorises.
    const uchar* row = pixels.ptr<uchar>(y);
    uchar all = 255;
    for (int x = 0; x < pixels.cols; ++x) all &= row[4 * x + 3];
    if (all != 255) return false;
  }
  return true;
}

}  // namespace plat::gfx
