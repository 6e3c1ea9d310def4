/*
 * acquire() reserves a place under the lock, reuses a freed picture or allocates one outside the
 * lock, and wraps it in a buffer whose deleter hands the picture back through give_back().
 */
#include "capture/frame_pool.h"

namespace plat::capture::detail {

std::shared_ptr<FramePool> FramePool::make(int width, int height, int capacity,
                                           std::function<void()> on_free) {
  return std::make_shared<FramePool>(width, height, capacity, std::move(on_free));
}

FramePool::FramePool(int width, int height, int capacity, std::function<void()> on_free)
    : width_(width), height_(height), capacity_(capacity), on_free_(std::move(on_free)) {}

std::optional<FramePool::Slot> FramePool::acquire() {
  cv::Mat picture;
  {
    std::lock_guard lock(mutex_);
    // in_flight_ counts buffers handed out and not yet released: with capacity 3, a fourth
    // acquire() fails until one of them is dropped.
    if (in_flight_ >= capacity_) return std::nullopt;
    ++in_flight_;
    if (!free_.empty()) {
      picture = free_.back();
      free_.pop_back();
    }
  }
  if (picture.empty()) picture.create(height_, width_, CV_8UC4);
  auto inner = gfx::PixelBuffer::from_mat(picture, gfx::PixelFormat::bgra32);
  std::weak_ptr<FramePool> pool = weak_from_this();
  gfx::PixelBuffer* raw = inner.get();
  // The deleter keeps the wrapped buffer alive until the last holder lets go, then returns the
  // picture; if the pool is already destroyed, the weak pointer fails to lock and the picture is
  // simply freed.
  std::shared_ptr<gfx::PixelBuffer> buffer(
      raw, [inner = std::move(inner), pool, picture](gfx::PixelBuffer*) mutable {
        inner.reset();
        if (auto p = pool.lock()) p->give_back(std::move(picture));
      });
  return Slot{std::move(buffer), picture};
}

void FramePool::give_back(cv::Mat picture) {
  {
    std::lock_guard lock(mutex_);
    --in_flight_;
    free_.push_back(std::move(picture));
  }
  if (on_free_) on_free_();
}

int FramePool::in_flight() const {
  std::lock_guard lock(mutex_);
  return in_flight_;
}

}  // namespace plat::capture::detail
