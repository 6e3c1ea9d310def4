// The data outputs' delegate: video frames through the raw-frame hook into the last frame and
// the recording path, audio buffers into the last audio buffer and the recording path.
// Session queue only.

#include <algorithm>
#include <string_view>

#include <plat/clock/clock.h>
#include <plat/log/log.h>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

namespace {

// Appended video frames are spaced at least this far apart, measured from the previous append.
constexpr double minimum_append_spacing_seconds = 0.004;

// Sets up the recording session's writer input for `buffer` from `configuration` (when it gives
// settings and the buffer has a format), writing `failure_line` when that fails.
template <typename Configuration, typename SetUp>
void set_up_writer_input(const plat::media::SampleBufferRef& buffer,
                         const std::shared_ptr<Configuration>& configuration, const SetUp& set_up,
                         std::string_view failure_line) {
  // Setup is skipped silently when the configuration gives no settings or the buffer has no format
  // description. Only a setup call that returns false is logged.
  const auto settings = configuration->avcapture_settings_dictionary(buffer, nullptr);
  if (settings && buffer->format_description() &&
      !set_up(settings, configuration, buffer->format_description()))
    plat::log::print(failure_line);
}

}  // namespace

// In video_without_audio mode, video frames are handled even if there is no audio output. In every
// other mode both outputs must exist, and buffers from any other output are dropped. Outputs are
// matched by address.
void CaptureEngine::did_output(plat::capture::Output& output,
                               plat::media::SampleBufferRef sample_buffer,
                               plat::capture::Connection&) {
  const auto video = video_output();
  const auto audio = audio_output();
  if (capture_mode() == CaptureEngineCaptureMode::video_without_audio && video &&
      &output == video.get()) {
    handle_video_frame(sample_buffer);
    return;
  }
  if (!video || !audio) return;
  if (&output == video.get())
    handle_video_frame(sample_buffer);
  else if (&output == audio.get())
    handle_audio_buffer(sample_buffer);
}

void CaptureEngine::handle_video_frame(const plat::media::SampleBufferRef& frame) {
  // The delegate sees the raw frame synchronously, before it becomes the last frame and before any
  // recording work.
  if (const auto delegate = video_delegate().lock())
    delegate->will_process_raw_video_sample_buffer(*this, frame, session_queue_);
  set_last_video_frame(frame);
  if (const auto session = recording_session()) handle_video_output(frame, session);
}

void CaptureEngine::handle_audio_buffer(const plat::media::SampleBufferRef& buffer) {
  set_last_audio_frame(buffer);
  if (const auto session = recording_session()) handle_audio_output(buffer, session);
}

void CaptureEngine::handle_video_output(const plat::media::SampleBufferRef& frame,
                                        const std::shared_ptr<CaptureEngineSession>& session) {
  // Video setup is tried on every frame until the session reports it done.
  if (!session->is_video_setup()) {
    set_up_writer_input(
        frame, video_configuration(),
        [&](auto settings, auto configuration, auto format) {
          return session->setup_video(settings, configuration, format);
        },
        "CaptureEngine, could not setup video session");
    notify_on_main<CaptureEngineVideoDelegate>(
        &CaptureEngine::video_delegate,
        [session](auto& delegate, auto& engine) { delegate.did_setup_video_in_session(engine, *session); });
  }
  // A pending clip request is honoured only while recording and once the session has writer
  // inputs. The flag is cleared first, so the request acts once.
  if (clip_requested_ && recording_ && has_writer_inputs(*session)) {
    clip_requested_ = false;
    begin_recording_new_clip_if_necessary();
  }
  const auto mode = capture_mode();
  // A frame is appended only while recording, after the clip has started, and with audio set up,
  // except in video_without_audio mode, which needs no audio.
  if (!recording_ ||
      !(session->is_audio_setup() || mode == CaptureEngineCaptureMode::video_without_audio) ||
      !session->current_clip_has_started())
    return;
  begin_recording_new_clip_if_necessary();

  // Never longer than the spacing itself, whatever time an earlier session left behind.
  const double wait = std::min(
      minimum_append_spacing_seconds,
      last_video_frame_time_interval() - plat::clock::media_now() + minimum_append_spacing_seconds);
  // Suppose the last append was at 10.000 s and now is 10.001 s: 10.000 − 10.001 + 0.004 = 0.003,
  // so the thread sleeps 3 ms. At 10.010 s the value is negative, so there is no sleep.
  if (wait > 0) plat::clock::sleep_for(wait);

  const auto image = frame->image_buffer();
  // Every path below unlocks the image exactly once when it was locked: either the no-device
  // return or the append callback.
  bool locked = false;
  if (video_custom_context_rendering_enabled() && image) {
    // A failed lock clears the custom-context buffer, so the append receives no buffer instead of
    // one rendered for an earlier frame.
    locked = image->lock();
    if (!locked)
      set_session_video_custom_context_image_buffer(nullptr);
    else if (const auto delegate = video_delegate().lock())
      delegate->render_to_custom_context_with_image_buffer(*this, image, session_queue_);
  }
  const auto device = current_device();
  if (!device) {
    if (locked) image->unlock();
    return;
  }
  session->append_video(
      frame, session_video_custom_context_image_buffer(), device->active_min_frame_duration(),
      [&](bool appended) {
        if (locked) image->unlock();
        // The append time is recorded whether or not the frame was appended, so skipped frames
        // also count for the spacing.
        set_last_video_frame_time_interval(plat::clock::media_now());
        if (appended) {
          notify_on_main<CaptureEngineVideoDelegate>(
              &CaptureEngine::video_delegate, [frame, session](auto& delegate, auto& engine) {
                delegate.did_append_video_sample_buffer(engine, frame, *session);
              });
          check_session_duration(session);
        } else {
          notify_on_main<CaptureEngineVideoDelegate>(
              &CaptureEngine::video_delegate, [frame, session](auto& delegate, auto& engine) {
                delegate.did_skip_video_sample_buffer(engine, frame, *session);
              });
        }
      });

  // Audio that reaches past this frame is offered again, so the audio input exists in time.
  if (session->current_clip_has_video()) return;
  // The audio buffer is re-offered only while the clip has no video yet and, outside
  // video_without_audio, no audio either, and only if it ends after this frame starts. For
  // example, audio at 1.00 s lasting 0.02 s overlaps a frame at 1.01 s, so it is offered again.
  if (session->current_clip_has_audio() && mode != CaptureEngineCaptureMode::video_without_audio)
    return;
  const auto audio = last_audio_frame();
  if (audio && audio->presentation_time() + audio->total_duration() > frame->presentation_time())
    handle_audio_output(audio, session);
}

// Audio setup is tried on every buffer until it is done. Audio is appended only while recording,
// with video set up, and once the clip has started and already holds video, so audio alone never
// opens a clip.
void CaptureEngine::handle_audio_output(const plat::media::SampleBufferRef& buffer,
                                        const std::shared_ptr<CaptureEngineSession>& session) {
  if (!session->is_audio_setup()) {
    set_up_writer_input(
        buffer, audio_configuration(),
        [&](auto settings, auto configuration, auto format) {
          return session->setup_audio(settings, configuration, format);
        },
        "CaptureEngine, could not setup audio session");
    notify_on_main<CaptureEngineVideoDelegate>(
        &CaptureEngine::video_delegate,
        [session](auto& delegate, auto& engine) { delegate.did_setup_audio_in_session(engine, *session); });
  }
  if (!recording_ || !session->is_video_setup() || !session->current_clip_has_started() ||
      !session->current_clip_has_video())
    return;
  begin_recording_new_clip_if_necessary();
  // The callback holds its own references to the engine, the buffer and the session, so it uses
  // nothing that belongs to this call's stack.
  session->append_audio(buffer, [self = shared_from_this(), buffer, session](bool appended) {
    if (appended) {
      self->notify_on_main<CaptureEngineVideoDelegate>(
          &CaptureEngine::video_delegate, [buffer, session](auto& delegate, auto& engine) {
            delegate.did_append_audio_sample_buffer(engine, buffer, *session);
          });
      self->check_session_duration(session);
    } else {
      self->notify_on_main<CaptureEngineVideoDelegate>(
          &CaptureEngine::video_delegate, [buffer, session](auto& delegate, auto& engine) {
            delegate.did_skip_audio_sample_buffer(engine, buffer, *session);
          });
    }
  });
}

}  // namespace molk_zuzo
