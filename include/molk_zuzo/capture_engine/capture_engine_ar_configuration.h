#pragma once
// The engine's AR configuration: no settings of its own beyond the base's preset and options.
// The engine never sets one. Thread contract as for CaptureEngineConfiguration.

#include <molk_zuzo/capture_engine/capture_engine_configuration.h>

namespace molk_zuzo {

class CaptureEngineARConfiguration : public CaptureEngineConfiguration {
 public:
  CaptureEngineARConfiguration() = default;
};

}  // namespace molk_zuzo
