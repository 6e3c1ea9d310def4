// Recording on and off, clip begins and ends, the maximum capture duration and the custom-context
// rendering switches.

#include <utility>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

void CaptureEngine::record() {
  // recording_ is set before the session check, so it stays true even when no session exists.
  execute_on_session_queue_inline_or_sync([this] {
    recording_ = true;
    const auto session = recording_session();
    // A writer started without inputs fails; the frame path begins the clip once they exist.
    clip_requested_ = session && !session->is_ready() && !has_writer_inputs(*session);
    // When a request is set, the clip is left to the frame path. Otherwise a clip is begun, which
    // itself does nothing with no session or with a ready session.
    if (!clip_requested_) begin_recording_new_clip_if_necessary();
  });
}

bool CaptureEngine::withdraw_clip_request() {
  bool withdrawn = false;
  // Returns true only if a request was pending, and clears it in either case.
  execute_on_session_queue_inline_or_sync([&] { withdrawn = std::exchange(clip_requested_, false); });
  return withdrawn;
}

bool CaptureEngine::has_writer_inputs(const CaptureEngineSession& session) const {
  // Writer inputs need video set up, plus audio unless the mode is video without audio.
  return session.is_video_setup() &&
         (session.is_audio_setup() || capture_mode() == CaptureEngineCaptureMode::video_without_audio);
}

void CaptureEngine::pause(std::function<void()> completion) {
  // recording_ is cleared on the calling thread before the clip-ending work is queued.
  recording_ = false;
  end_clip_of_recording(std::move(completion));
}

void CaptureEngine::end_clip_of_recording(std::function<void()> completion) {
  execute_closure_async_on_session_queue_if_necessary(
      [self = shared_from_this(), completion = std::move(completion)] {
        self->clip_requested_ = false;
        const auto session = self->recording_session();
        // With no session or no started clip, the completion still runs, posted to the main queue.
        if (!session || !session->current_clip_has_started()) {
          if (completion) plat::dispatch::Queue::main()->async(completion);
          return;
        }
        // The clip's end is reported on the main queue; the completion follows it there.
        session->end_clip([self, session, completion](std::shared_ptr<CaptureEngineClip> clip,
                                                      std::optional<plat::base::Error>) {
          // A null clip skips the delegate, but the completion runs regardless of the error.
          if (clip) {
            if (const auto delegate = self->video_delegate().lock())
              delegate->did_complete_clip(*self, clip, *session);
          }
          if (completion) completion();
        });
      });
}

void CaptureEngine::check_session_duration(const std::shared_ptr<CaptureEngineSession>& session) {
  const auto limit = video_configuration()->maximum_capture_duration();
  // An absent or invalid limit means no maximum; the session continues while its clip duration
  // stays below the limit.
  if (!limit || !limit->is_valid()) return;
  if (session->current_clip_duration() < *limit) return;
  recording_ = false;
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), session] {
    session->end_clip([self, session](std::shared_ptr<CaptureEngineClip> clip,
                                      std::optional<plat::base::Error>) {
      const auto delegate = self->video_delegate().lock();
      if (!delegate) return;
      if (clip) delegate->did_complete_clip(*self, clip, *session);
      // The session completion is reported even when the clip is null, but nothing is reported
      // once the delegate is gone.
      delegate->did_complete_session(*self, *session);
    });
  });
}

void CaptureEngine::begin_recording_new_clip_if_necessary() {
  const auto session = recording_session();
  // No clip is begun without a session or when the session reports ready. Otherwise the delegate
  // learns of the start on the main queue.
  if (!session || session->is_ready()) return;
  session->begin_clip();
  notify_on_main<CaptureEngineVideoDelegate>(
      &CaptureEngine::video_delegate,
      [session](auto& delegate, auto& engine) { delegate.did_start_clip_in_session(engine, *session); });
}

bool CaptureEngine::is_video_custom_context_rendering_enabled() const {
  return video_custom_context_rendering_enabled();
}

void CaptureEngine::set_is_video_custom_context_rendering_enabled(bool enabled) {
  execute_on_session_queue_inline_or_sync([&] {
    set_video_custom_context_rendering_enabled(enabled);
    // The stored custom buffer is cleared on every toggle, so take_photo_from_video falls back to
    // the frame until a new buffer is set.
    set_session_video_custom_context_image_buffer(nullptr);
  });
}

std::shared_ptr<plat::gfx::PixelBuffer> CaptureEngine::video_custom_context_image_buffer() const {
  return session_video_custom_context_image_buffer();
}

void CaptureEngine::set_video_custom_context_image_buffer(
    std::shared_ptr<plat::gfx::PixelBuffer> buffer) {
  execute_on_session_queue_inline_or_sync(
      [&] { set_session_video_custom_context_image_buffer(std::move(buffer)); });
}

}  // namespace molk_zuzo
