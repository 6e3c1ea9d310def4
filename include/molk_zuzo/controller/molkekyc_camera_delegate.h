#pragma once
// The host's receiver of the controller's camera, recording and permission notices. The host
// implements it and hands the controller a weak reference; a missing or released delegate is
// skipped. Only the controller calls it. The thread of each call is given beside it.

#include <optional>
#include <string>

#include <plat/capture/authorization.h>
#include <plat/capture/position.h>
#include <plat/fs/url.h>

#include <molk_zuzo/controller/recording_error.h>

namespace molk_zuzo {

class MOLKEKYCCameraDelegate {
 public:
  virtual ~MOLKEKYCCameraDelegate() = default;

  // Main queue. The engine's camera position changed, also when a start sets the first camera.
  virtual void camera_change_position(plat::capture::Position new_posision) = 0;
  // The thread running the start (the caller, or the platform's answer thread after an access
  // request). Camera access restricted or denied.
  virtual void camera_permission_camera_denied(plat::capture::AuthStatus status) = 0;
  // As above, for the microphone when the controller records sound.
  virtual void camera_permission_microphone_denied(plat::capture::AuthStatus status) = 0;
  // Main queue. The capture session runs and the detector for the mode exists.
  virtual void camera_did_start() = 0;
  // The thread running the start. The engine could not start.
  virtual void camera_did_fail() = 0;
  // Main queue. The capture session stopped, or was interrupted while recording.
  virtual void camera_did_stop() = 0;
  // Main queue. A clip began.
  virtual void camera_did_start_recording() = 0;
  // The caller of `stop_recording`, or the main queue when the engine ended the clip itself.
  virtual void camera_did_finish_recording() = 0;
  // Main queue when the clip could not be finished; the export's completion thread when the
  // upright export failed.
  virtual void camera_did_fail_recording(const RecordingError& error) = 0;
  // Never sent.
  virtual void camera_will_start_writing() = 0;
  // Main queue. The upright video is written and judged; `face_error` is none when the
  // recording passed, else the face verdict's description.
  virtual void camera_did_finish_writing(const plat::fs::Url& output_video_url,
                                         std::optional<std::string> face_error) = 0;
  // Main queue, every 0.1 s while the upright export runs; 0 to 1.
  virtual void camera_progress_writing_record(float progress) = 0;
  // Main queue, after each video frame appended to the clip: whole seconds recorded so far.
  virtual void camera_did_update(int recording_seconds) = 0;
};

}  // namespace molk_zuzo
