/*
 * Renders a render image, that is a pixel buffer shown in an orientation, in one of two ways: into
 * a new bitmap cut to a rectangle, or into a 32-bit destination buffer in that buffer's channel
 * order. Both paths draw through pixels::render_rgba, which reads buffers without their lock. Both
 * can be made to fail through the render seam. The GPU device is a single shared object that is
 * handed out only while the simulated GPU is available.
 */
#include <plat/gfx/render_context.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "gfx/pixel_buffer_access.h"
#include "gfx/pixels.h"
#include "gfx/sim_state.h"

namespace plat::gfx {

std::shared_ptr<GpuDevice> GpuDevice::system_default() {
  if (!sim_state::gpu_available()) return nullptr;
  // Made on the first call that finds the GPU available; later calls return the same device, and
  // while the GPU is unavailable they return null instead.
  static const std::shared_ptr<GpuDevice> device = std::make_shared<GpuDevice>();
  return device;
}

std::shared_ptr<RenderContext> RenderContext::make() {
  return std::make_shared<RenderContext>(nullptr);
}

std::shared_ptr<RenderContext> RenderContext::make_gpu(std::shared_ptr<GpuDevice> device) {
  if (!device) return nullptr;
  return std::make_shared<RenderContext>(std::move(device));
}

std::shared_ptr<const Bitmap> RenderContext::create_bitmap(const RenderImage& image,
                                                           const geo::Rect& rect) const {
  if (sim_state::take_failure(sim_state::Seam::render)) return nullptr;
  // Standardizing first gives a size that is not negative, so a rectangle with negative width
  // covers the same area.
  const geo::Rect r = rect.standardized();
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height))
    return nullptr;
  // The whole-pixel rectangle is clamped to the image's extent. For example, a rectangle at (-5,
  // 10) sized 30x20 on a 20x40 image gives x from 0 to 20 and y from 10 to 30.
  const geo::Rect whole = r.integral();
  const geo::Rect extent = image.extent();
  const double x0 = std::max(0.0, whole.min_x()), y0 = std::max(0.0, whole.min_y());
  const double x1 = std::min(extent.max_x(), whole.max_x());
  const double y1 = std::min(extent.max_y(), whole.max_y());
  // A rectangle that does not overlap the image gives null.
  if (x1 <= x0 || y1 <= y0) return nullptr;
  const cv::Rect roi(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                     static_cast<int>(y1 - y0));
  const cv::Mat shown = pixels::render_rgba(image);
  // A region covering the whole image reuses the freshly drawn matrix; any smaller region is
  // cloned so the bitmap owns compact memory.
  return Bitmap::make(roi == cv::Rect(0, 0, shown.cols, shown.rows) ? shown : shown(roi).clone());
}

bool RenderContext::render(const RenderImage& image, PixelBuffer& destination) const {
  // Checked before the seam, so a bi-planar destination does not use up a pending failure.
  if (!is_32bit(destination.format())) return false;
  if (sim_state::take_failure(sim_state::Seam::render)) return false;
  const cv::Mat shown = pixels::render_rgba(image);
  const cv::Mat& target = PixelBufferAccess::plane(destination, 0);
  // Only the overlap from the top-left corner is written, and the rest of the destination keeps
  // its pixels. Writes go straight into the plane without the destination's lock.
  const cv::Rect area = cv::Rect(0, 0, shown.cols, shown.rows) & cv::Rect(0, 0, target.cols, target.rows);
  cv::Mat dst = target(area);
  const cv::Mat src = shown(area);
  switch (destination.format()) {
    case PixelFormat::rgba32: src.copyTo(dst); break;
    case PixelFormat::bgra32: cv::cvtColor(src, dst, cv::COLOR_RGBA2BGRA); break;
    case PixelFormat::argb32: {
      // Pairs of source and destination channels: R, G and B move to 1, 2 and 3, and A moves to 0.
      const int from_to[] = {3, 0, 0, 1, 1, 2, 2, 3};
      cv::mixChannels(&src, 1, &dst, 1, from_to, 4);
      break;
    }
    case PixelFormat::ycbcr420_bi_full: return false;
  }
  return true;
}

}  // namespace plat::gfx
