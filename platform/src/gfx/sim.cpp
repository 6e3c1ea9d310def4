/*
 * Holds the graphics test switches: one failure budget per seam and a flag for GPU availability.
 * The sim functions arm a seam's budget with a count. gfx code calls sim_state::take_failure at
 * that seam, which uses up one failure per call. reset disarms every seam and makes the GPU
 * available again.
 */
#include <plat/gfx/sim.h>

#include <atomic>

#include <plat/base/failure_budget.h>

#include "gfx/sim_state.h"

namespace plat::gfx {
namespace {

// Must equal the number of Seam values, since each value indexes the array directly.
constexpr int seam_count = 6;
base::FailureBudget pending[seam_count];
// Starts true, so the GPU counts as available until a test turns it off.
std::atomic<bool> gpu{true};

void set_pending(sim_state::Seam seam, int n) {
  pending[static_cast<int>(seam)].arm(n);
}

}  // namespace

namespace sim_state {

bool take_failure(Seam seam) { return pending[static_cast<int>(seam)].take(); }

bool gpu_available() { return gpu.load(); }

}  // namespace sim_state

namespace sim {

using sim_state::Seam;

void fail_next_image_contexts(int n) { set_pending(Seam::image_context, n); }
void fail_next_context_images(int n) { set_pending(Seam::context_image, n); }
void fail_next_renders(int n) { set_pending(Seam::render, n); }
void set_gpu_available(bool available) { gpu.store(available); }
void fail_next_pixel_buffer_creates(int n) { set_pending(Seam::pixel_buffer_create, n); }
void fail_next_scales(int n) { set_pending(Seam::scale, n); }
void fail_next_pool_buffers(int n) { set_pending(Seam::pool_buffer, n); }

void reset() {
  for (base::FailureBudget& p : pending) p.arm(0);
  gpu.store(true);
}

}  // namespace sim
}  // namespace plat::gfx
