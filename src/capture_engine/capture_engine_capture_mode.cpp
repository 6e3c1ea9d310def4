/*
 * Converts CaptureEngineCaptureMode to and from its int value and gives each mode a display name.
 */
#include <molk_zuzo/capture_engine/capture_engine_capture_mode.h>

namespace molk_zuzo {

std::optional<CaptureEngineCaptureMode> capture_engine_capture_mode_from_raw(int raw) {
  // Accepts 0 up to the raw value of movie and maps each number in that range directly to a mode.
  if (raw < 0 || raw > raw_value(CaptureEngineCaptureMode::movie)) return std::nullopt;
  return static_cast<CaptureEngineCaptureMode>(raw);
}

int raw_value(CaptureEngineCaptureMode mode) { return static_cast<int>(mode); }

std::string_view description(CaptureEngineCaptureMode mode) {
  switch (mode) {
    case CaptureEngineCaptureMode::video: return "Video";
    case CaptureEngineCaptureMode::photo: return "Photo";
    case CaptureEngineCaptureMode::audio: return "Audio";
    case CaptureEngineCaptureMode::video_without_audio: return "Video without audio";
    case CaptureEngineCaptureMode::movie: return "Movie";
  }
  // Reached only for a value outside the named modes, and then returns an empty view.
  return {};
}

}  // namespace molk_zuzo
