#pragma once
// Notice names of the capture area, posted through the default notification centre with the
// session (or, for the subject-area notice, the device) as the sender, the user-info key of a
// runtime error and the error codes it carries.
//
// Threads: the running and stopped notices and the port-format notice come on the thread that
// started or stopped the session; the notices of a failing source on the session's capture
// queue; the test controls' notices on the thread that called them.

#include <plat/notify/name.h>

namespace plat::capture {

inline constexpr notify::Name session_did_start_running{"CaptureSessionDidStartRunning"};
inline constexpr notify::Name session_did_stop_running{"CaptureSessionDidStopRunning"};
inline constexpr notify::Name session_runtime_error{"CaptureSessionRuntimeError"};
inline constexpr notify::Name session_was_interrupted{"CaptureSessionWasInterrupted"};
inline constexpr notify::Name session_interruption_ended{"CaptureSessionInterruptionEnded"};
inline constexpr notify::Name device_subject_area_did_change{"CaptureDeviceSubjectAreaDidChange"};
inline constexpr notify::Name input_port_format_did_change{
    "CaptureInputPortFormatDescriptionDidChange"};

namespace key {
// User info of a runtime error: a base::Error value.
inline constexpr const char* session_error = "CaptureSessionErrorKey";
}  // namespace key

inline constexpr const char* error_domain = "plat.capture";

// Codes of runtime errors (domain `error_domain`).
enum class ErrorCode : int {
  device_not_available_in_background = -11837,
  // The layer's own: a source could not be opened, failed while reading, or ended.
  source_unavailable = -11800,
  source_failed = -11801,
  source_ended = -11802,
  // A photo capture found no frame to take (no camera connected, or nothing captured yet), or
  // could not encode it.
  photo_no_frame = -11803,
  photo_encoding_failed = -11804,
};

}  // namespace plat::capture
