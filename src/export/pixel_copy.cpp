#include "export/pixel_copy.h"

#include <opencv2/imgproc.hpp>

namespace molk_zuzo {
namespace {

using plat::gfx::PixelFormat;

// Channel positions of B, G, R and A in a pixel of the format.
std::array<int, 4> bgra_positions(PixelFormat format) {
  switch (format) {
    case PixelFormat::rgba32: return {2, 1, 0, 3};
    case PixelFormat::argb32: return {3, 2, 1, 0};
    default: return {0, 1, 2, 3};
  }
}

// Locks a buffer for the scope of a copy.
class Locked {
 public:
  Locked(plat::gfx::PixelBuffer& buffer, plat::gfx::LockFlags flags)
      : buffer_(buffer), flags_(flags), locked_(buffer.lock(flags)) {}
  ~Locked() {
    if (locked_) buffer_.unlock(flags_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  // The pixels, empty when the buffer could not be locked or has no memory.
  cv::Mat pixels() const { return locked_ ? buffer_.plane_mat() : cv::Mat(); }

 private:
  plat::gfx::PixelBuffer& buffer_;
  const plat::gfx::LockFlags flags_;
  const bool locked_;
};

}  // namespace

bool copy_pixels(plat::gfx::PixelBuffer& source, plat::gfx::PixelBuffer& destination) {
  if (!plat::gfx::is_32bit(source.format()) || !plat::gfx::is_32bit(destination.format())) {
    return false;
  }
  const Locked from(source, plat::gfx::LockFlags::read_only);
  const Locked into(destination, plat::gfx::LockFlags::none);
  const cv::Mat in = from.pixels();
  cv::Mat out = into.pixels();
  if (in.empty() || out.empty()) return false;
  cv::Mat sized = in;
  if (in.size() != out.size()) cv::resize(in, sized, out.size(), 0, 0, cv::INTER_LINEAR);
  const auto in_positions = bgra_positions(source.format());
  const auto out_positions = bgra_positions(destination.format());
  int from_to[8];
  for (int channel = 0; channel < 4; ++channel) {
    from_to[2 * channel] = in_positions[channel];
    from_to[2 * channel + 1] = out_positions[channel];
  }
  cv::mixChannels(&sized, 1, &out, 1, from_to, 4);
  return true;
}

}  // namespace molk_zuzo
