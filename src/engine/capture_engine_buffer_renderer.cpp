/*
 * Defines the buffer renderer's destructor, defaulted, in this source file.
 */
#include <molk_zuzo/engine/capture_engine_buffer_renderer.h>

namespace molk_zuzo {

CaptureEngineBufferRenderer::~CaptureEngineBufferRenderer() = default;

}  // namespace molk_zuzo
