/*
 * Converts the first plane of a 32-bit pixel buffer in two ways. Both read through plane_mat, so
 * they give none unless the buffer is locked and has an address. scale_4x8 resizes with bilinear
 * sampling and keeps the buffer's channel order. to_rgb888 packs the pixels as 3-byte RGB with
 * alpha dropped.
 */
#include <plat/gfx/vector_image.h>

#include <opencv2/imgproc.hpp>

#include "gfx/sim_state.h"

namespace plat::gfx {

std::optional<cv::Mat> scale_4x8(const PixelBuffer& source, int width, int height) {
  if (width <= 0 || height <= 0 || !is_32bit(source.format())) return std::nullopt;
  const cv::Mat pixels = source.plane_mat(0);
  if (pixels.empty()) return std::nullopt;
  // The seam is consulted only after the arguments and the lock pass.
  if (sim_state::take_failure(sim_state::Seam::scale)) return std::nullopt;
  cv::Mat scaled;
  cv::resize(pixels, scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  return scaled;
}

std::optional<std::vector<uint8_t>> to_rgb888(const PixelBuffer& source) {
  if (!is_32bit(source.format())) return std::nullopt;
  const cv::Mat pixels = source.plane_mat(0);
  if (pixels.empty()) return std::nullopt;
  // The result is tightly packed (4x2 pixels give 24 bytes). `out` wraps the vector's memory, so
  // the conversions below write straight into it.
  std::vector<uint8_t> rgb(static_cast<size_t>(pixels.rows) * pixels.cols * 3);
  cv::Mat out(pixels.rows, pixels.cols, CV_8UC3, rgb.data());
  switch (source.format()) {
    case PixelFormat::bgra32: cv::cvtColor(pixels, out, cv::COLOR_BGRA2RGB); break;
    case PixelFormat::rgba32: cv::cvtColor(pixels, out, cv::COLOR_RGBA2RGB); break;
    case PixelFormat::argb32: {
      // Alpha at source channel 0 is dropped, and R, G, B at 1, 2, 3 go to 0, 1, 2.
      const int from_to[] = {1, 0, 2, 1, 3, 2};
      cv::mixChannels(&pixels, 1, &out, 1, from_to, 3);
      break;
    }
    case PixelFormat::ycbcr420_bi_full: return std::nullopt;
  }
  return rgb;
}

}  // namespace plat::gfx
