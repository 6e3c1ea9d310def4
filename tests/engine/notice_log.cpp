/*
 * Every notice override funnels into note(), except the raw-frame hook, which keeps the frame and
 * checks its queue instead. The clip and video-append notices also keep what they are given. One
 * mutex guards all lists, the flag and the raw-frame callback, and every reader returns a copy
 * taken under it. That lets tests poll from the main thread while notices arrive on the engine's
 * queues.
 */
#include "notice_log.h"

namespace molk_zuzo::testing {

// The engine is given the same object for all four roles, so one log sees notices of every kind in
// one order; the returned pointer lets the test read it.
std::shared_ptr<NoticeLog> NoticeLog::attach_to(CaptureEngine& engine) {
  auto log = std::make_shared<NoticeLog>();
  engine.set_delegate(log);
  engine.set_preview_delegate(log);
  engine.set_device_delegate(log);
  engine.set_video_delegate(log);
  return log;
}

void NoticeLog::note(const std::string& name) {
  // The queue check is made before locking, since it needs none of the log's state.
  const bool on_main = plat::dispatch::current_queue() == plat::dispatch::Queue::main();
  std::lock_guard lock(mutex_);
  names_.push_back(name);
  // An off-main name goes into both lists, so names_off_main() is always a subsequence of names().
  if (!on_main) names_off_main_.push_back(name);
}

std::vector<std::string> NoticeLog::names() const {
  std::lock_guard lock(mutex_);
  return names_;
}
std::vector<std::string> NoticeLog::names_off_main() const {
  std::lock_guard lock(mutex_);
  return names_off_main_;
}
size_t NoticeLog::count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  // Counts exact matches in the full log; zero when the name never arrived.
  return static_cast<size_t>(std::count(names_.begin(), names_.end(), name));
}
// Both name lists are emptied under one lock, so no reader sees one cleared without the other.
void NoticeLog::clear() {
  std::lock_guard lock(mutex_);
  names_.clear();
  names_off_main_.clear();
}
std::vector<plat::media::SampleBufferRef> NoticeLog::hooked_frames() const {
  std::lock_guard lock(mutex_);
  return hooked_;
}
bool NoticeLog::hook_always_on_session_queue() const {
  std::lock_guard lock(mutex_);
  return hook_on_session_queue_;
}
std::vector<plat::media::SampleBufferRef> NoticeLog::appended_frames() const {
  std::lock_guard lock(mutex_);
  return appended_;
}
std::vector<std::shared_ptr<CaptureEngineClip>> NoticeLog::clips() const {
  std::lock_guard lock(mutex_);
  return clips_;
}
// Replacing the callback takes effect from the next hooked frame; a call already running keeps the
// copy it took.
void NoticeLog::set_on_raw_frame(
    std::function<void(const plat::media::SampleBufferRef&)> on_raw_frame) {
  std::lock_guard lock(mutex_);
  on_raw_frame_ = std::move(on_raw_frame);
}

void NoticeLog::did_update_video_configuration(CaptureEngine&, CaptureEngineVideoConfiguration&) {
  note("did_update_video_configuration");
}
void NoticeLog::did_update_audio_configuration(CaptureEngine&, CaptureEngineAudioConfiguration&) {
  note("did_update_audio_configuration");
}
void NoticeLog::session_will_start(CaptureEngine&) { note("session_will_start"); }
void NoticeLog::session_did_start(CaptureEngine&) { note("session_did_start"); }
void NoticeLog::session_did_stop(CaptureEngine&) { note("session_did_stop"); }
void NoticeLog::session_was_interrupted(CaptureEngine&) { note("session_was_interrupted"); }
void NoticeLog::session_interruption_ended(CaptureEngine&) { note("session_interruption_ended"); }
void NoticeLog::capture_mode_will_change(CaptureEngine&) { note("capture_mode_will_change"); }
void NoticeLog::capture_mode_did_change(CaptureEngine&) { note("capture_mode_did_change"); }
void NoticeLog::will_start_preview(CaptureEngine&) { note("will_start_preview"); }
void NoticeLog::did_stop_preview(CaptureEngine&) { note("did_stop_preview"); }
void NoticeLog::device_position_will_change(CaptureEngine&) { note("device_position_will_change"); }
void NoticeLog::device_position_did_change(CaptureEngine&) { note("device_position_did_change"); }
void NoticeLog::did_change_device_orientation(CaptureEngine&, plat::capture::VideoOrientation) {
  note("did_change_device_orientation");
}
void NoticeLog::did_change_device_format(CaptureEngine&, const plat::capture::Format&) {
  note("did_change_device_format");
}
void NoticeLog::did_change_clean_aperture(CaptureEngine&, plat::geo::Rect) {
  note("did_change_clean_aperture");
}
void NoticeLog::did_change_lens_position(CaptureEngine&, float) { note("did_change_lens_position"); }
void NoticeLog::will_start_focus(CaptureEngine&) { note("will_start_focus"); }
void NoticeLog::did_stop_focus(CaptureEngine&) { note("did_stop_focus"); }
void NoticeLog::will_change_exposure(CaptureEngine&) { note("will_change_exposure"); }
void NoticeLog::did_change_exposure(CaptureEngine&) { note("did_change_exposure"); }
void NoticeLog::will_change_white_balance(CaptureEngine&) { note("will_change_white_balance"); }
void NoticeLog::did_change_white_balance(CaptureEngine&) { note("did_change_white_balance"); }
void NoticeLog::did_update_video_zoom_factor(CaptureEngine&, float) {
  note("did_update_video_zoom_factor");
}

void NoticeLog::will_process_raw_video_sample_buffer(CaptureEngine& engine,
                                                     plat::media::SampleBufferRef frame,
                                                     plat::dispatch::QueueRef queue) {
  // The callback is copied out under the lock and run without it. A callback that blocks therefore
  // does not stall other notices or readers, and one that calls back into this log does not
  // deadlock on the non-recursive mutex.
  std::function<void(const plat::media::SampleBufferRef&)> on_raw_frame;
  {
    std::lock_guard lock(mutex_);
    on_raw_frame = on_raw_frame_;
  }
  // The frame is recorded only after the callback returns, so while a test holds the hook the
  // frame is not yet in hooked_frames().
  if (on_raw_frame) on_raw_frame(frame);
  // Counts as on the session queue only when the engine passed its own session queue and the
  // running queue also carries the session queue's specific key.
  const bool on_session_queue =
      queue == engine.session_queue() &&
      plat::dispatch::current_queue_has(capture_engine_capture_session_queue_specific_key());
  std::lock_guard lock(mutex_);
  hooked_.push_back(std::move(frame));
  // Once false, the flag stays false for the rest of the log's life.
  hook_on_session_queue_ = hook_on_session_queue_ && on_session_queue;
}
void NoticeLog::render_to_custom_context_with_image_buffer(
    CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>, plat::dispatch::QueueRef) {
  note("render_to_custom_context_with_image_buffer");
}
void NoticeLog::will_process_frame(CaptureEngine&, std::any, double, plat::dispatch::QueueRef) {
  note("will_process_frame");
}
void NoticeLog::did_setup_video_in_session(CaptureEngine&, CaptureEngineSession&) {
  note("did_setup_video_in_session");
}
void NoticeLog::did_setup_audio_in_session(CaptureEngine&, CaptureEngineSession&) {
  note("did_setup_audio_in_session");
}
void NoticeLog::did_start_clip_in_session(CaptureEngine&, CaptureEngineSession&) {
  note("did_start_clip_in_session");
}
void NoticeLog::did_complete_clip(CaptureEngine&, std::shared_ptr<CaptureEngineClip> clip,
                                  CaptureEngineSession&) {
  note("did_complete_clip");
  // note() has already released the mutex, so taking it again here does not deadlock; the clip is
  // stored after its name.
  std::lock_guard lock(mutex_);
  clips_.push_back(std::move(clip));
}
// Only sample-buffer appends keep their frame; pixel-buffer appends, skips and audio buffers are
// logged by name alone.
void NoticeLog::did_append_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef frame,
                                               CaptureEngineSession&) {
  note("did_append_video_sample_buffer");
  std::lock_guard lock(mutex_);
  appended_.push_back(std::move(frame));
}
void NoticeLog::did_skip_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                             CaptureEngineSession&) {
  note("did_skip_video_sample_buffer");
}
void NoticeLog::did_append_video_pixel_buffer(CaptureEngine&,
                                              std::shared_ptr<plat::gfx::PixelBuffer>, double,
                                              CaptureEngineSession&) {
  note("did_append_video_pixel_buffer");
}
void NoticeLog::did_skip_video_pixel_buffer(CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>,
                                            double, CaptureEngineSession&) {
  note("did_skip_video_pixel_buffer");
}
void NoticeLog::did_append_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                               CaptureEngineSession&) {
  note("did_append_audio_sample_buffer");
}
void NoticeLog::did_skip_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                             CaptureEngineSession&) {
  note("did_skip_audio_sample_buffer");
}
void NoticeLog::did_complete_session(CaptureEngine&, CaptureEngineSession&) {
  note("did_complete_session");
}
void NoticeLog::did_complete_photo_capture_from_video_frame(CaptureEngine&,
                                                            std::optional<plat::base::Dict>) {
  note("did_complete_photo_capture_from_video_frame");
}

}  // namespace molk_zuzo::testing
