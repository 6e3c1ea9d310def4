/*
 * Declares the log that engine tests attach with attach_to and then poll. Every delegate override
 * is a one-line recorder built on the private note(), apart from the raw-frame hook and the clip
 * and append notices, which also keep their arguments. All state sits behind one mutex, and the
 * public readers hand back copies, so a test can read while the camera and session threads keep
 * reporting. set_on_raw_frame lets a test run code inside the hook before the frame is recorded.
 */
#pragma once
// A receiver of the engine's session, preview, device and video notices for tests: it writes
// the name of every notice it gets into one ordered log, with whether it arrived on the main
// queue, and keeps the frames, appends and clips the video delegate reports. A test may block
// the raw-frame hook. Thread-safe.

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo::testing {

// Implements four delegate interfaces at once so a single instance can serve the engine for all of
// them.
class NoticeLog : public CaptureEngineDelegate,
                  public CaptureEnginePreviewDelegate,
                  public CaptureEngineDeviceDelegate,
                  public CaptureEngineVideoDelegate {
 public:
  // Makes a log and sets it as every delegate of `engine` that it implements.
  static std::shared_ptr<NoticeLog> attach_to(CaptureEngine& engine);

  // Every recorded notice name, in arrival order, as a copy.
  std::vector<std::string> names() const;
  // The names that arrived off the main queue.
  std::vector<std::string> names_off_main() const;
  size_t count(const std::string& name) const;
  // Leaves the hooked and appended frames, the clips and the session-queue flag untouched.
  void clear();
  // Frames the raw-frame hook saw, in order, and whether each came on the session queue.
  std::vector<plat::media::SampleBufferRef> hooked_frames() const;
  // True until the first hooked frame that did not come on the session queue, and true when no
  // frame was hooked.
  bool hook_always_on_session_queue() const;
  // Frames from did_append_video_sample_buffer only, in arrival order.
  std::vector<plat::media::SampleBufferRef> appended_frames() const;
  // Clips from did_complete_clip, in completion order.
  std::vector<std::shared_ptr<CaptureEngineClip>> clips() const;
  // Runs inside the raw-frame hook.
  void set_on_raw_frame(std::function<void(const plat::media::SampleBufferRef&)> on_raw_frame);

  // The general notices below each record only their own name.
  void did_update_video_configuration(CaptureEngine&, CaptureEngineVideoConfiguration&) override;
  void did_update_audio_configuration(CaptureEngine&, CaptureEngineAudioConfiguration&) override;
  void session_will_start(CaptureEngine&) override;
  void session_did_start(CaptureEngine&) override;
  void session_did_stop(CaptureEngine&) override;
  void session_was_interrupted(CaptureEngine&) override;
  void session_interruption_ended(CaptureEngine&) override;
  void capture_mode_will_change(CaptureEngine&) override;
  void capture_mode_did_change(CaptureEngine&) override;

  void will_start_preview(CaptureEngine&) override;
  void did_stop_preview(CaptureEngine&) override;

  void device_position_will_change(CaptureEngine&) override;
  void device_position_did_change(CaptureEngine&) override;
  void did_change_device_orientation(CaptureEngine&, plat::capture::VideoOrientation) override;
  void did_change_device_format(CaptureEngine&, const plat::capture::Format&) override;
  void did_change_clean_aperture(CaptureEngine&, plat::geo::Rect) override;
  void did_change_lens_position(CaptureEngine&, float) override;
  void will_start_focus(CaptureEngine&) override;
  void did_stop_focus(CaptureEngine&) override;
  void will_change_exposure(CaptureEngine&) override;
  void did_change_exposure(CaptureEngine&) override;
  void will_change_white_balance(CaptureEngine&) override;
  void did_change_white_balance(CaptureEngine&) override;

  void did_update_video_zoom_factor(CaptureEngine&, float) override;
  // Records no name: its frame goes to hooked_frames() and its queue check into the session-queue
  // flag.
  void will_process_raw_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef frame,
                                            plat::dispatch::QueueRef queue) override;
  void render_to_custom_context_with_image_buffer(CaptureEngine&,
                                                  std::shared_ptr<plat::gfx::PixelBuffer>,
                                                  plat::dispatch::QueueRef) override;
  void will_process_frame(CaptureEngine&, std::any, double, plat::dispatch::QueueRef) override;
  void did_setup_video_in_session(CaptureEngine&, CaptureEngineSession&) override;
  void did_setup_audio_in_session(CaptureEngine&, CaptureEngineSession&) override;
  void did_start_clip_in_session(CaptureEngine&, CaptureEngineSession&) override;
  void did_complete_clip(CaptureEngine&, std::shared_ptr<CaptureEngineClip> clip,
                         CaptureEngineSession&) override;
  void did_append_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef frame,
                                      CaptureEngineSession&) override;
  void did_skip_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                    CaptureEngineSession&) override;
  void did_append_video_pixel_buffer(CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>,
                                     double, CaptureEngineSession&) override;
  void did_skip_video_pixel_buffer(CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>, double,
                                   CaptureEngineSession&) override;
  void did_append_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                      CaptureEngineSession&) override;
  void did_skip_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                    CaptureEngineSession&) override;
  void did_complete_session(CaptureEngine&, CaptureEngineSession&) override;
  void did_complete_photo_capture_from_video_frame(CaptureEngine&,
                                                   std::optional<plat::base::Dict>) override;

 private:
  // Appends a name to the log, and to the off-main list when not on the main queue; it takes the
  // mutex itself, so callers must not hold it.
  void note(const std::string& name);

  // Mutable so the const readers can lock it; it guards every field below.
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<std::string> names_off_main_;
  std::vector<plat::media::SampleBufferRef> hooked_;
  // Only ever changes from true to false.
  bool hook_on_session_queue_ = true;
  std::vector<plat::media::SampleBufferRef> appended_;
  std::vector<std::shared_ptr<CaptureEngineClip>> clips_;
  // Empty until set_on_raw_frame is called; the hook skips an empty callback.
  std::function<void(const plat::media::SampleBufferRef&)> on_raw_frame_;
};

}  // namespace molk_zuzo::testing
