#pragma once
// The bounded pool of frame buffers behind a video data output: at most `capacity` frames in
// flight, each a BGRA pixel buffer over memory that is reused once every holder has let the
// frame go. When a frame comes back the pool calls its `on_free` callback (on the thread that
// dropped the last reference, with no lock held), so a capture waiting for a buffer can go on.
// Thread-safe.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/gfx/pixel_buffer.h>

namespace plat::capture::detail {

class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  struct Slot {
    std::shared_ptr<gfx::PixelBuffer> buffer;
    // The buffer's pixels, to be written before the buffer is handed on.
    cv::Mat picture;
  };

  static std::shared_ptr<FramePool> make(int width, int height, int capacity,
                                         std::function<void()> on_free);
  FramePool(int width, int height, int capacity, std::function<void()> on_free);

  int width() const { return width_; }
  int height() const { return height_; }
  // None while every buffer is in flight.
  std::optional<Slot> acquire();
  int in_flight() const;

 private:
  void give_back(cv::Mat picture);

  const int width_;
  const int height_;
  const int capacity_;
  const std::function<void()> on_free_;
  mutable std::mutex mutex_;
  std::vector<cv::Mat> free_;
  int in_flight_ = 0;
};

}  // namespace plat::capture::detail
