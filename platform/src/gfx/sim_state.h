#pragma once
// Shared state of the graphics test controls (see plat/gfx/sim.h). Thread-safe.

namespace plat::gfx::sim_state {

enum class Seam { image_context, context_image, render, pixel_buffer_create, scale, pool_buffer };

// True when a failure is pending for the seam; uses it up.
bool take_failure(Seam seam);
bool gpu_available();

}  // namespace plat::gfx::sim_state
