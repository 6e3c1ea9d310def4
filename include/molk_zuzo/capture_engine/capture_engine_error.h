#pragma once
// The camera engine's error. A plain value; safe to use from any thread.
//
//   unknown                a clip export without a clip
//   started                a start while a capture session exists
//   device_not_available   a device change to a kind the device does not have
//   authorization          a start without access for the capture mode
//   file_exists            raised nowhere
//   nothing_recorded       raised nowhere
//   not_ready_to_record    ending a clip when none has started

#include <string_view>

#include <plat/base/error.h>

namespace molk_zuzo {

enum class CaptureEngineError {
  unknown,
  started,
  device_not_available,
  authorization,
  file_exists,
  nothing_recorded,
  not_ready_to_record,
};

// Public constant holding its own name; no error of the library carries it.
inline constexpr std::string_view CaptureEngineErrorDomain = "CaptureEngineErrorDomain";

std::string_view description(CaptureEngineError error);

// Domain "MOLK_ZUZO.CaptureEngineError", code = the case's position, description as above.
plat::base::Error to_error(CaptureEngineError error);

}  // namespace molk_zuzo
