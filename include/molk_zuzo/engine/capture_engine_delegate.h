#pragma once
// Session and capture-mode notices of the camera engine. Every requirement takes the engine
// first; an implementation provides all of them, doing nothing where it has no interest. The
// engine holds its delegate weakly and skips a notice when none is set.
//
// Queues: the configuration notices and the running, stopped and interruption notices are
// queued on the main queue (the delegate is looked up only when they run); `session_will_start`
// and `capture_mode_did_change` come on the engine's session queue; `capture_mode_will_change`
// on the thread that wrote the capture mode. A session-queue notice must not wait for the main
// queue.

namespace molk_zuzo {

class CaptureEngine;
class CaptureEngineAudioConfiguration;
class CaptureEngineVideoConfiguration;

class CaptureEngineDelegate {
 public:
  virtual ~CaptureEngineDelegate() = default;
  virtual void did_update_video_configuration(CaptureEngine& engine,
                                              CaptureEngineVideoConfiguration& configuration) = 0;
  virtual void did_update_audio_configuration(CaptureEngine& engine,
                                              CaptureEngineAudioConfiguration& configuration) = 0;
  virtual void session_will_start(CaptureEngine& engine) = 0;
  virtual void session_did_start(CaptureEngine& engine) = 0;
  virtual void session_did_stop(CaptureEngine& engine) = 0;
  virtual void session_was_interrupted(CaptureEngine& engine) = 0;
  virtual void session_interruption_ended(CaptureEngine& engine) = 0;
  virtual void capture_mode_will_change(CaptureEngine& engine) = 0;
  virtual void capture_mode_did_change(CaptureEngine& engine) = 0;
};

}  // namespace molk_zuzo
