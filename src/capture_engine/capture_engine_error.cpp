/*
 * Maps each CaptureEngineError to fixed display text, and wraps the error into a platform error
 * whose code is the enumerator's integer value and whose message is that text.
 */
#include <molk_zuzo/capture_engine/capture_engine_error.h>

#include <string>

namespace molk_zuzo {

std::string_view description(CaptureEngineError error) {
  switch (error) {
    case CaptureEngineError::unknown: return "Unknown";
    case CaptureEngineError::started: return "CaptureEngine already started";
    case CaptureEngineError::device_not_available: return "Device Not Available";
    case CaptureEngineError::authorization: return "Authorization has not been requested";
    case CaptureEngineError::file_exists: return "File exists";
    case CaptureEngineError::nothing_recorded: return "Nothing recorded";
    case CaptureEngineError::not_ready_to_record: return "CaptureEngine is not ready to record";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer; it
  // gives an empty view.
  return {};
}

plat::base::Error to_error(CaptureEngineError error) {
  return {"MOLK_ZUZO.CaptureEngineError", static_cast<int>(error), std::string(description(error))};
}

}  // namespace molk_zuzo
