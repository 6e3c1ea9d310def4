/*
 * Wraps the first plane of a 32-bit pixel buffer as a canvas that draws straight into that memory,
 * choosing the channel layout from the buffer's format.
 */
#include <plat/gfx/bitmap_canvas.h>

namespace plat::gfx {

std::unique_ptr<BitmapCanvas> BitmapCanvas::make(PixelBuffer& buffer) {
  if (!is_32bit(buffer.format())) return nullptr;
  cv::Mat memory = buffer.plane_mat(0);
  if (memory.empty()) return nullptr;
  // Formats other than bgra32 and argb32 keep the rgba layout.
  Layout layout = Layout::rgba;
  if (buffer.format() == PixelFormat::bgra32) layout = Layout::bgra;
  if (buffer.format() == PixelFormat::argb32) layout = Layout::xrgb;
  // Drawing y counts up from the bottom row.
  const geo::Transform y_up{1, 0, 0, -1, 0, static_cast<double>(buffer.height())};
  return std::unique_ptr<BitmapCanvas>(new BitmapCanvas(std::move(memory), layout, y_up));
}

}  // namespace plat::gfx
