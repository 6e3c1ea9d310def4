/*
 * Makes shared, immutable bitmaps of 8-bit RGBA or grey pixels and cuts rectangular crops out of
 * them. A crop is an OpenCV region of interest, so it shares the parent's pixel memory rather than
 * copying it.
 */
#include <plat/gfx/bitmap.h>

#include <cmath>

namespace plat::gfx {

std::shared_ptr<const Bitmap> Bitmap::make(cv::Mat pixels) {
  CV_Assert(!pixels.empty() && (pixels.type() == CV_8UC4 || pixels.type() == CV_8UC1));
  return std::make_shared<const Bitmap>(std::move(pixels));
}

std::shared_ptr<const Bitmap> Bitmap::cropped(const geo::Rect& rect) const {
  const geo::Rect r = rect.standardized();
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height))
    return nullptr;
  // The rect is first widened to whole pixels and then clamped to the bitmap. A crop that lies
  // wholly outside the bitmap, or is empty after clamping, gives null.
  const geo::Rect i = r.integral();
  const double x0 = std::max(0.0, i.min_x()), y0 = std::max(0.0, i.min_y());
  const double x1 = std::min<double>(width(), i.max_x()), y1 = std::min<double>(height(), i.max_y());
  if (x1 <= x0 || y1 <= y0) return nullptr;
  const cv::Rect roi(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                     static_cast<int>(y1 - y0));
  return std::make_shared<const Bitmap>(pixels_(roi));
}

}  // namespace plat::gfx
