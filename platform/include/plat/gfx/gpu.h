#pragma once
// GPU handles. On Linux the system default device is a CPU-backed stand-in, so GPU render
// contexts behave exactly like CPU ones; its absence is simulated (sim::set_gpu_available).
// The library, command queue, render-pass descriptor and texture types are only stored by their
// holders. All are immutable and safe to share between threads.

#include <memory>

namespace plat::gfx {

class GpuDevice {
 public:
  // None when no device is available.
  static std::shared_ptr<GpuDevice> system_default();
};

class GpuLibrary {};
class GpuCommandQueue {};
class RenderPassDescriptor {};
class Texture {};

}  // namespace plat::gfx
