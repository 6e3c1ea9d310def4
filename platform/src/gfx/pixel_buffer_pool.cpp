/*
 * Hands out new buffers of one fixed size and format and caps how many are alive at a time. The
 * live count is a shared atomic, and each buffer's release callback decrements it. Because of
 * this, a buffer that outlives the pool still decrements a counter that exists.
 */
#include <plat/gfx/pixel_buffer_pool.h>

#include "gfx/pixel_buffer_access.h"
#include "gfx/sim_state.h"

namespace plat::gfx {

std::shared_ptr<PixelBufferPool> PixelBufferPool::make(int width, int height, PixelFormat format,
                                                       int max_buffers) {
  if (width <= 0 || height <= 0) return nullptr;
  return std::make_shared<PixelBufferPool>(width, height, format, max_buffers);
}

PixelBufferPool::PixelBufferPool(int width, int height, PixelFormat format, int max_buffers)
    : width_(width),
      height_(height),
      format_(format),
      max_buffers_(max_buffers),
      alive_(std::make_shared<std::atomic<int>>(0)) {}

std::shared_ptr<PixelBuffer> PixelBufferPool::create_buffer() {
  if (sim_state::take_failure(sim_state::Seam::pool_buffer)) return nullptr;
  // A slot is reserved with a compare-exchange loop. With a cap of 3 and 3 buffers alive, the call
  // returns null. Otherwise the count goes up only if no other thread changed it, and `alive` is
  // reloaded after a miss. A cap of zero or less means no limit.
  int alive = alive_->load();
  do {
    if (max_buffers_ > 0 && alive >= max_buffers_) return nullptr;
  } while (!alive_->compare_exchange_weak(alive, alive + 1));
  // The callback captures the shared counter, not the pool, so it stays valid after the pool is
  // gone.
  return PixelBufferAccess::allocate(width_, height_, format_,
                                     [counter = alive_] { counter->fetch_sub(1); });
}

}  // namespace plat::gfx
