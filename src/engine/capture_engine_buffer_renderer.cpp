#include <molk_zuzo/engine/capture_engine_buffer_renderer.h>

namespace molk_zuzo {

CaptureEngineBufferRenderer::~CaptureEngineBufferRenderer() {
  device_.reset();
  library_.reset();
  command_queue_.reset();
  texture_.reset();
  ci_context_.reset();
  pixel_buffer_pool_.reset();
  video_buffer_output_.reset();
}

}  // namespace molk_zuzo
