/*
 * Copies a camera pixel buffer into an 8-bit BGR matrix, and maps rectangles of the upright
 * picture back into the stored buffer's pixels. bgr_copy locks the buffer read-only, checks that
 * it has memory and, for two-plane formats, even sizes, then converts through bgr_of_plane and
 * unlocks. The returned matrix is a copy, so it stays usable after the lock is released.
 */
#include "face/upright_picture.h"

#include <opencv2/imgproc.hpp>

#include "face/tflite_model.h"

namespace plat::face {

namespace {

// Picks the OpenCV conversion by pixel format. A format not listed here leaves the result empty,
// which bgr_copy reports as an error.
cv::Mat bgr_of_plane(const gfx::PixelBuffer& buffer) {
  cv::Mat bgr;
  switch (buffer.format()) {
    case gfx::PixelFormat::bgra32:
      cv::cvtColor(buffer.plane_mat(0), bgr, cv::COLOR_BGRA2BGR);
      break;
    case gfx::PixelFormat::rgba32:
      cv::cvtColor(buffer.plane_mat(0), bgr, cv::COLOR_RGBA2BGR);
      break;
    case gfx::PixelFormat::argb32: {
      // Bytes A, R, G, B: drop A, then R, G, B -> B, G, R.
      cv::Mat rgb(buffer.height(), buffer.width(), CV_8UC3);
      // mixChannels reads these as (source channel, destination channel) pairs, three pairs for
      // the three output channels.
      const int from_to[] = {1, 2, 2, 1, 3, 0};
      cv::mixChannels(std::vector<cv::Mat>{buffer.plane_mat(0)}, std::vector<cv::Mat>{rgb},
                      from_to, 3);
      bgr = rgb;
      break;
    }
    case gfx::PixelFormat::ycbcr420_bi_full:
      cv::cvtColorTwoPlane(buffer.plane_mat(0), buffer.plane_mat(1), bgr,
                           cv::COLOR_YUV2BGR_NV12);
      break;
  }
  return bgr;
}

}  // namespace

base::Result<cv::Mat> bgr_copy(gfx::PixelBuffer& buffer) {
  if (!buffer.lock(gfx::LockFlags::read_only))
    return face_error(base::code::io_failure, "the frame's pixel buffer cannot be locked");
  // Two-plane frames come in even sizes only.
  const bool readable = buffer.base_address(0) != nullptr &&
                        (gfx::is_32bit(buffer.format()) ||
                         (buffer.width() % 2 == 0 && buffer.height() % 2 == 0));
  cv::Mat bgr;
  if (readable) bgr = bgr_of_plane(buffer);
  // The unlock comes before the emptiness check, so the buffer is released on both the readable
  // and the unreadable path.
  buffer.unlock(gfx::LockFlags::read_only);
  if (bgr.empty())
    return face_error(base::code::invalid_argument, "the frame's pixel buffer has no pixels");
  return bgr;
}

// Builds the stored-to-upright transform and applies its inverse to go from upright coordinates
// back to stored ones.
geo::Rect to_stored(const geo::Rect& upright_rect, geo::Size stored, gfx::Orientation orientation) {
  const geo::Transform t = gfx::upright_transform(stored, orientation);
  // Quarter turns and mirrors always have an inverse.
  return upright_rect.applying(*t.inverted());
}

}  // namespace plat::face
