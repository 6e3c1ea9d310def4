#pragma once
// Renders camera buffers into a GPU texture for custom drawing. Only its stored state exists:
// nothing can make one, and the engine holds none. On release it lets go of its GPU and image
// handles. Thread contract: a plain object of one thread.

#include <cstdint>
#include <memory>

#include <plat/geo/rect.h>
#include <plat/gfx/gpu.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/pixel_buffer_pool.h>
#include <plat/gfx/render_context.h>

namespace molk_zuzo {

class CaptureEngineBufferRenderer {
 public:
  virtual ~CaptureEngineBufferRenderer();
  CaptureEngineBufferRenderer(const CaptureEngineBufferRenderer&) = delete;
  CaptureEngineBufferRenderer& operator=(const CaptureEngineBufferRenderer&) = delete;

  bool autoenables_default_lighting() const { return autoenables_default_lighting_; }
  void set_autoenables_default_lighting(bool enabled) { autoenables_default_lighting_ = enabled; }
  const std::shared_ptr<plat::gfx::RenderContext>& ci_context() const { return ci_context_; }
  const std::shared_ptr<plat::gfx::PixelBufferPool>& pixel_buffer_pool() const {
    return pixel_buffer_pool_;
  }
  const std::shared_ptr<plat::gfx::PixelBuffer>& video_buffer_output() const {
    return video_buffer_output_;
  }

 private:
  CaptureEngineBufferRenderer() = default;

  bool autoenables_default_lighting_ = false;
  std::shared_ptr<plat::gfx::GpuDevice> device_;
  std::shared_ptr<plat::gfx::GpuLibrary> library_;
  std::shared_ptr<plat::gfx::GpuCommandQueue> command_queue_;
  plat::gfx::RenderPassDescriptor render_pass_descriptor_;
  std::shared_ptr<plat::gfx::Texture> texture_;
  int buffer_width_ = 0;
  int buffer_height_ = 0;
  uint32_t buffer_format_type_ = 0;
  plat::geo::Rect presentation_frame_;
  std::shared_ptr<plat::gfx::RenderContext> ci_context_;
  std::shared_ptr<plat::gfx::PixelBufferPool> pixel_buffer_pool_;
  std::shared_ptr<plat::gfx::PixelBuffer> video_buffer_output_;
};

}  // namespace molk_zuzo
