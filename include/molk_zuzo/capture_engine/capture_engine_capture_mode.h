#pragma once
// What the engine's capture session is set up for. A plain value; safe to use from any thread.
// Raw values equal the case positions.
//
//   video                 video with audio; needs camera and microphone access
//   photo                 still photos through the photo output; needs camera access
//   audio                 audio only; needs microphone access
//   video_without_audio   video only; needs camera access
//   movie                 needs camera and microphone access; adds no outputs and no devices

#include <optional>
#include <string_view>

namespace molk_zuzo {

enum class CaptureEngineCaptureMode : int {
  video = 0,
  photo = 1,
  audio = 2,
  video_without_audio = 3,
  movie = 4,
};

// None outside 0…4.
std::optional<CaptureEngineCaptureMode> capture_engine_capture_mode_from_raw(int raw);
int raw_value(CaptureEngineCaptureMode mode);
std::string_view description(CaptureEngineCaptureMode mode);

}  // namespace molk_zuzo
