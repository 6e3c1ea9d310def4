#pragma once
// Image helpers of the engine's photos: the maker of the shared image context, images rendered
// from a sample buffer or a pixel buffer, and the centre crop to an aspect ratio.
//
// Threads: free functions, callable from any thread; a buffer being rendered must not be written
// meanwhile (the engine renders its frames on the session queue).

#include <memory>
#include <optional>

#include <plat/gfx/gpu.h>
#include <plat/gfx/image.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/render_context.h>
#include <plat/media/sample_buffer.h>

namespace molk_zuzo {

// A GPU-backed context on `device`, else on the system default device; none when there is
// neither (output in device RGB, premultiplied; never the software renderer).
std::shared_ptr<plat::gfx::RenderContext> create_default_ci_context(
    std::shared_ptr<plat::gfx::GpuDevice> device = nullptr);

// The whole frame of the buffer's pixel buffer as a bitmap image (scale 1, orientation up); none
// without a pixel buffer or when rendering fails. The pixel buffer is not locked.
std::optional<plat::gfx::Image> uiimage_with_sample_buffer(
    const plat::gfx::RenderContext& context, const plat::media::SampleBufferRef& sample_buffer);
// The same for a pixel buffer, locked read-only while it is rendered; none when it cannot be
// locked.
std::optional<plat::gfx::Image> uiimage_with_pixel_buffer(
    const plat::gfx::RenderContext& context,
    const std::shared_ptr<plat::gfx::PixelBuffer>& pixel_buffer);

// The centre band of the image `ratio` times its width high, full width, as a new image of the
// same scale, orientation up. A band taller than the image keeps the part inside it. None when the
// band holds no pixel (a ratio of zero, one that is not finite) or the image has no bitmap.
std::optional<plat::gfx::Image> nx_cropped_image(const plat::gfx::Image& image, double ratio);

}  // namespace molk_zuzo
