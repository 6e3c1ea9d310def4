#pragma once
// The session exporter's own failures. A plain value; safe to use from any thread.
//
//   setup_failure    "Setup failure": the export could not be set up (nothing was started)
//   reading_failure  "Reading failure": the reader failed without an error of its own
//   writing_failure  "Writing failure": the writer failed without an error of its own
//   cancelled        "Cancelled": the export was cancelled

#include <string_view>

#include <plat/base/error.h>

namespace molk_zuzo {

enum class CaptureEngineSessionExporterError {
  setup_failure,
  reading_failure,
  writing_failure,
  cancelled,
};

std::string_view description(CaptureEngineSessionExporterError error);

// Domain "MOLK_ZUZO.CaptureEngineSessionExporterError", code = the case's position, description
// as above.
plat::base::Error to_error(CaptureEngineSessionExporterError error);

}  // namespace molk_zuzo
