#pragma once
// The engine with its capture-session fields and pending counters reachable from tests, so that
// a test can stand in for the set-up that later fills them.

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

class EngineUnderTest : public CaptureEngine {
 public:
  using CaptureEngine::audio_input;
  using CaptureEngine::audio_output;
  using CaptureEngine::capture_session;
  using CaptureEngine::current_device;
  using CaptureEngine::last_audio_frame;
  using CaptureEngine::last_video_frame;
  using CaptureEngine::metadata_output;
  using CaptureEngine::photo_output;
  using CaptureEngine::recording_session;
  using CaptureEngine::video_input;
  using CaptureEngine::video_output;
  using CaptureEngine::note_capture_session_set_up_queued;
  using CaptureEngine::note_capture_session_set_up_ran;
  using CaptureEngine::note_capture_session_teardown_queued;
  using CaptureEngine::note_capture_session_teardown_ran;
  using CaptureEngine::session_configuration_count;
  using CaptureEngine::set_capture_session;
  using CaptureEngine::set_current_device;

  static std::shared_ptr<EngineUnderTest> make() { return std::make_shared<EngineUnderTest>(); }

  // Runs `work` on the session queue and waits for it.
  void on_session_queue(const std::function<void()>& work) { session_queue()->sync(work); }
};

}  // namespace molk_zuzo
