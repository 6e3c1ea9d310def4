#pragma once
// Test controls of the graphics area. Every control is thread-safe; `reset` restores the
// defaults (no pending failures, GPU available).

namespace plat::gfx::sim {

// The next n image contexts give no canvas.
void fail_next_image_contexts(int n);
// The next n `ImageContext::image` calls give none.
void fail_next_context_images(int n);
// The next n `RenderContext::create_bitmap` / `render` calls fail.
void fail_next_renders(int n);
// Whether `GpuDevice::system_default` finds a device.
void set_gpu_available(bool available);
// The next n `PixelBuffer::create` / `wrap` calls give none.
void fail_next_pixel_buffer_creates(int n);
// The next n `scale_4x8` calls give none.
void fail_next_scales(int n);
// The next n `PixelBufferPool::create_buffer` calls give none.
void fail_next_pool_buffers(int n);
void reset();

}  // namespace plat::gfx::sim
