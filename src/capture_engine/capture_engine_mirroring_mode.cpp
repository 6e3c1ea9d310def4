/*
 * Converts CaptureEngineMirroringMode to and from its integer value and names each mode for
 * display.
 */
#include <molk_zuzo/capture_engine/capture_engine_mirroring_mode.h>

namespace molk_zuzo {

std::optional<CaptureEngineMirroringMode> capture_engine_mirroring_mode_from_raw(int raw) {
  // Every integer from 0 to the value of auto_ is cast back, so each value in that range must name
  // a mode; any other integer gives none.
  if (raw < 0 || raw > raw_value(CaptureEngineMirroringMode::auto_)) return std::nullopt;
  return static_cast<CaptureEngineMirroringMode>(raw);
}

int raw_value(CaptureEngineMirroringMode mode) { return static_cast<int>(mode); }

std::string_view description(CaptureEngineMirroringMode mode) {
  switch (mode) {
    case CaptureEngineMirroringMode::off: return "Off";
    case CaptureEngineMirroringMode::on: return "On";
    case CaptureEngineMirroringMode::auto_: return "Auto";
  }
  return {};
}

}  // namespace molk_zuzo
