/*
 * Maps each exporter error to a short English description, and wraps it in a platform error whose
 * domain names the error type and whose code is the enumerator's integer value.
 */
#include <molk_zuzo/export/capture_engine_session_exporter_error.h>

#include <string>

namespace molk_zuzo {

std::string_view description(CaptureEngineSessionExporterError error) {
  switch (error) {
    case CaptureEngineSessionExporterError::setup_failure: return "Setup failure";
    case CaptureEngineSessionExporterError::reading_failure: return "Reading failure";
    case CaptureEngineSessionExporterError::writing_failure: return "Writing failure";
    case CaptureEngineSessionExporterError::cancelled: return "Cancelled";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an int, which
  // gets an empty description.
  return {};
}

plat::base::Error to_error(CaptureEngineSessionExporterError error) {
  return {"MOLK_ZUZO.CaptureEngineSessionExporterError", static_cast<int>(error),
          std::string(description(error))};
}

}  // namespace molk_zuzo
