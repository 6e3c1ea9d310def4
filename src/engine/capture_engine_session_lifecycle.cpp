// Start and stop of the capture session: the checks on the caller's thread, the set-up and the
// teardown on the session queue.

#include <molk_zuzo/capture_engine/capture_engine_error.h>
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

plat::base::Status CaptureEngine::start() {
  if (authorization_status_for_current_capture_mode() != CaptureEngineAuthorizationStatus::authorized)
    return to_error(CaptureEngineError::authorization);
  if (!claim_capture_session_set_up()) return to_error(CaptureEngineError::started);
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this()] {
    self->set_up_capture_session();
    self->note_capture_session_set_up_ran();
  });
  return {};
}

void CaptureEngine::stop() {
  if (!capture_session_exists()) return;
  note_capture_session_teardown_queued();
  // The session is taken when the teardown runs, so a stop queued behind a pending set-up stops
  // the session that set-up makes.
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this()] {
    self->tear_down_capture_session(self->capture_session());
    self->note_capture_session_teardown_ran();
  });
}

bool CaptureEngine::claim_capture_session_set_up() {
  std::lock_guard lock(mutex_);
  if (capture_session_ || pending_set_ups_ > 0 || pending_teardowns_ > 0) return false;
  ++pending_set_ups_;
  return true;
}

void CaptureEngine::set_up_capture_session() {
  require_session_queue("set_up_capture_session");
  const auto session = plat::capture::Session::make();
  set_capture_session(session);
  set_recording_session(
      CaptureEngineSession::make(session_queue_, capture_engine_capture_session_queue_specific_key()));
  session->set_configures_app_audio(automatically_configures_application_audio_session());
  begin_session_configuration();
  preview_layer()->set_session(session);
  configure_session();
  const auto camera = configure_session_devices();
  configure_metadata_objects();
  reset_empty_recording_session();
  commit_session_configuration();
  if (!camera) {
    // A session that needs a camera and has none would run without a frame: the host hears it
    // stop, as when a camera fails as the session starts, and may start again.
    print_capture_stopped(camera.error());
    tear_down_capture_session(session);
    handle_session_did_stop_running();
    return;
  }
  if (session->is_running()) return;
  if (const auto delegate = this->delegate().lock()) delegate->session_will_start(*this);
  session->start_running();
  if (!session->is_running()) {
    // The platform has posted its runtime error and stopped notice; without a teardown every
    // later start would be refused.
    tear_down_capture_session(session);
    return;
  }
  if (const auto delegate = preview_delegate().lock()) delegate->will_start_preview(*this);
}

void CaptureEngine::tear_down_capture_session(const plat::capture::SessionPtr& session) {
  require_session_queue("tear_down_capture_session");
  if (!session || session != capture_session()) return;
  if (session->is_running()) session->stop_running();
  begin_session_configuration();
  remove_inputs(*session);
  remove_outputs(*session);
  commit_session_configuration();
  // An open clip is finished (an empty one discarded) so its file stays playable.
  if (const auto recording = recording_session()) recording->reset();
  set_recording_session(nullptr);
  clip_requested_ = false;
  set_capture_session(nullptr);
  set_current_device(nullptr);
  // The kept buffers and the time of the last append belong to this session: a later one must
  // not show or record them, nor wait for them.
  set_last_video_frame(nullptr);
  set_last_audio_frame(nullptr);
  set_last_video_frame_time_interval(0);
}

void CaptureEngine::reset_empty_recording_session() {
  const auto recording = recording_session();
  if (recording && !recording->current_clip_has_audio() && !recording->current_clip_has_video())
    recording->reset();
}

}  // namespace molk_zuzo
