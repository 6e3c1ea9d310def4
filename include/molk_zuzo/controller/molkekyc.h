#pragma once
// MOLKEKYC: the one object a host creates. It gives the host a preview view holding the shared
// engine's preview layer and a tap view for tap-to-focus, asks for camera (and, when recording
// sound, microphone) access, configures and starts the shared `CaptureEngine`, creates the
// detector of the chosen mode when the capture session runs, passes every camera frame to it,
// gates the verdicts (sharpness with a blur countdown that relaxes the threshold, the card rule,
// the card alignment) and records a selfie video that it has turned upright and judged. Results
// reach the host through the three delegates, held weakly.
//
// Threads:
// - The host calls every public member on the main thread. Made with `make`; the engine holds
//   the controller weakly as its delegate, so releasing the host's last reference releases it.
//   A notice in progress or a running export may still hold it, so it may end on another
//   thread; its views, its detectors' views and the preview layer end on the main thread.
// - After a camera or microphone access request, the rest of the start (settings, engine start,
//   the denial notices and `camera_did_fail`) runs on the platform's answer thread.
// - The frame hook runs on the engine's session queue and waits there for the frame's work on the
//   background global queue; it never waits for the main queue. Detector verdicts, the blur
//   countdown and all other host notices run on the main queue, except the export's outcome
//   (failures and the verdict) on the upright export's completion thread and
//   `camera_did_finish_recording` on the caller of `stop_recording`.
// - Shared with background threads: the detectors (shared copies taken under a lock), the face
//   samples (a snapshot under a lock for the verdict), the host delegates, the microphone
//   switch and the video quality (read on the answer thread; guarded by a mutex).
//
// Console lines: "MOLKEKYC denit" on release; "faceDetection init" and "current faceDetection is
// nil <true|false>" when a face adapter is made; "Failed to get image buffer from image." for a
// card frame without a pixel buffer; "faceInvalids append <true|false>" per collected sample;
// "Error saving video: [<error>]", "file recording removed" or the removal error, "ERROR: <error>",
// "finalURL nil", "Mine type finalURL = <type>"; the verdict's lines (controller/face_verdict.h).

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <plat/capture/authorization.h>
#include <plat/capture/position.h>
#include <plat/capture/preset.h>
#include <plat/fs/url.h>
#include <plat/geo/point.h>
#include <plat/geo/rect.h>
#include <plat/gfx/image.h>
#include <plat/media/media_type.h>
#include <plat/ui/gesture_delegate.h>
#include <plat/ui/view.h>

#include <molk_zuzo/controller/detect_type.h>
#include <molk_zuzo/controller/focus_indicator_view.h>
#include <molk_zuzo/controller/molkekyc_camera_delegate.h>
#include <molk_zuzo/controller/molkekyc_face_detector_delegate.h>
#include <molk_zuzo/controller/molkekyc_id_card_detector_delegate.h>
#include <molk_zuzo/engine/capture_engine.h>
#include <molk_zuzo/engine/capture_engine_delegate.h>
#include <molk_zuzo/engine/capture_engine_device_delegate.h>
#include <molk_zuzo/engine/capture_engine_photo_delegate.h>
#include <molk_zuzo/engine/capture_engine_video_delegate.h>

namespace molk_zuzo {

class BlurGate;
class DetectorReports;
class DetectorSlots;
class FaceDetection;
class FaceSamples;
class ObjectDetection;
struct FaceInvalid;

class MOLKEKYC : public CaptureEngineDelegate,
                 public CaptureEngineDeviceDelegate,
                 public CaptureEngineVideoDelegate,
                 public CaptureEnginePhotoDelegate,
                 public plat::ui::GestureDelegate,
                 public std::enable_shared_from_this<MOLKEKYC> {
 public:
  // Asks the engine to stop a capture session left running by an earlier controller (queued),
  // makes the preview view with the engine's preview layer and sets up tap-to-focus.
  static std::shared_ptr<MOLKEKYC> make(plat::geo::Rect frame_camera_preview,
                                        std::optional<plat::geo::Rect> frame_correct = std::nullopt);
  // Prints "MOLKEKYC denit", stops the blur countdown and ends a clip this controller asked for
  // while it is still the engine's delegate; the capture session keeps running.
  ~MOLKEKYC() override;
  MOLKEKYC(const MOLKEKYC&) = delete;
  MOLKEKYC& operator=(const MOLKEKYC&) = delete;

  // The view the host puts on screen.
  const std::shared_ptr<plat::ui::View>& camera_preview() const { return camera_preview_; }

  std::optional<DetectType> is_type() const { return is_type_; }
  void set_is_type(std::optional<DetectType> type) { is_type_ = type; }
  bool show_debug() const { return show_debug_; }
  void set_show_debug(bool show_debug) { show_debug_ = show_debug; }
  bool with_microphone_input() const { return with_microphone_input_; }
  void set_with_microphone_input(bool with) { with_microphone_input_ = with; }
  // The engine's camera position; every write makes the engine reconfigure.
  plat::capture::Position camera_position() const;
  void set_camera_position(plat::capture::Position position);

  // Blur thresholds: writing the strict one also makes it the threshold in force; writing the
  // relaxed one changes nothing else.
  double blur_threshold_max() const;
  void set_blur_threshold_max(double threshold);
  double blur_threshould_min() const;
  void set_blur_threshould_min(double threshold);
  double blur_threshold() const;

  std::weak_ptr<MOLKEKYCCameraDelegate> camera_delegate() const;
  void set_camera_delegate(std::weak_ptr<MOLKEKYCCameraDelegate> delegate);
  std::weak_ptr<MOLKEKYCFaceDetectorDelegate> face_detector_delegate() const;
  void set_face_detector_delegate(std::weak_ptr<MOLKEKYCFaceDetectorDelegate> delegate);
  std::weak_ptr<MOLKEKYCIdCardDetectorDelegate> id_card_detector_delegate() const;
  void set_id_card_detector_delegate(std::weak_ptr<MOLKEKYCIdCardDetectorDelegate> delegate);

  // Asks for access, applies the engine settings and starts the engine.
  void start_session(plat::capture::Preset video_quality = plat::capture::Preset::hd1280x720());
  void update_new_frame(plat::geo::Rect new_frame_camera_preview, plat::geo::Rect new_frame_correct);
  void stop_session();
  void restart_session();
  void toggle_camera();
  // The clip begins at once, or, before the camera's first frames have set up the writer, with
  // the first frame that does; `camera_did_start_recording` follows the begin. A stop before the
  // begin gives `camera_did_finish_recording` and `camera_did_fail_recording(could_not_saving)`.
  void start_recording();
  void stop_recording();
  // Plays the shutter sound and asks the engine for a photo of the latest video frame; it reaches
  // the face delegate on the main queue, turned a quarter clockwise and mirrored, whichever
  // camera is in use. Nothing arrives while no capture session has run. Returns at once.
  void take_photo();

  // CaptureEngineDelegate.
  void did_update_video_configuration(CaptureEngine&, CaptureEngineVideoConfiguration&) override {}
  void did_update_audio_configuration(CaptureEngine&, CaptureEngineAudioConfiguration&) override {}
  void session_will_start(CaptureEngine&) override {}
  void session_did_start(CaptureEngine& engine) override;
  void session_did_stop(CaptureEngine& engine) override;
  void session_was_interrupted(CaptureEngine&) override {}
  void session_interruption_ended(CaptureEngine&) override {}
  void capture_mode_will_change(CaptureEngine&) override {}
  void capture_mode_did_change(CaptureEngine&) override {}

  // CaptureEngineDeviceDelegate.
  void device_position_will_change(CaptureEngine&) override {}
  void device_position_did_change(CaptureEngine& engine) override;
  void did_change_device_orientation(CaptureEngine&, plat::capture::VideoOrientation) override {}
  void did_change_device_format(CaptureEngine&, const plat::capture::Format&) override {}
  void did_change_clean_aperture(CaptureEngine&, plat::geo::Rect) override {}
  void did_change_lens_position(CaptureEngine&, float) override {}
  void will_start_focus(CaptureEngine&) override {}
  void did_stop_focus(CaptureEngine& engine) override;
  void will_change_exposure(CaptureEngine&) override {}
  void did_change_exposure(CaptureEngine& engine) override;
  void will_change_white_balance(CaptureEngine&) override {}
  void did_change_white_balance(CaptureEngine&) override {}

  // CaptureEngineVideoDelegate.
  void did_update_video_zoom_factor(CaptureEngine&, float) override {}
  // The frame hook: session queue, synchronously.
  void will_process_raw_video_sample_buffer(CaptureEngine& engine,
                                            plat::media::SampleBufferRef sample_buffer,
                                            plat::dispatch::QueueRef queue) override;
  void render_to_custom_context_with_image_buffer(CaptureEngine&,
                                                  std::shared_ptr<plat::gfx::PixelBuffer>,
                                                  plat::dispatch::QueueRef) override {}
  void will_process_frame(CaptureEngine&, std::any, double, plat::dispatch::QueueRef) override {}
  void did_setup_video_in_session(CaptureEngine&, CaptureEngineSession&) override {}
  void did_setup_audio_in_session(CaptureEngine&, CaptureEngineSession&) override {}
  void did_start_clip_in_session(CaptureEngine& engine, CaptureEngineSession& session) override;
  void did_complete_clip(CaptureEngine& engine, std::shared_ptr<CaptureEngineClip> clip,
                         CaptureEngineSession& session) override;
  void did_append_video_sample_buffer(CaptureEngine& engine, plat::media::SampleBufferRef sample_buffer,
                                      CaptureEngineSession& session) override;
  void did_skip_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                    CaptureEngineSession&) override {}
  void did_append_video_pixel_buffer(CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>, double,
                                     CaptureEngineSession&) override {}
  void did_skip_video_pixel_buffer(CaptureEngine&, std::shared_ptr<plat::gfx::PixelBuffer>, double,
                                   CaptureEngineSession&) override {}
  void did_append_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                      CaptureEngineSession&) override {}
  void did_skip_audio_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                    CaptureEngineSession&) override {}
  void did_complete_session(CaptureEngine& engine, CaptureEngineSession& session) override;
  void did_complete_photo_capture_from_video_frame(
      CaptureEngine& engine, std::optional<plat::base::Dict> photo_dict) override;

  // CaptureEnginePhotoDelegate: nothing reaches the host.
  void will_begin_capture_for(CaptureEngine&, plat::capture::PhotoOutput&,
                              const plat::capture::ResolvedPhotoSettings&,
                              CaptureEnginePhotoConfiguration&) override {}
  void will_capture_photo_for(CaptureEngine&, plat::capture::PhotoOutput&,
                              const plat::capture::ResolvedPhotoSettings&,
                              CaptureEnginePhotoConfiguration&) override {}
  void did_capture_photo_for(CaptureEngine&, plat::capture::PhotoOutput&,
                             const plat::capture::ResolvedPhotoSettings&,
                             CaptureEnginePhotoConfiguration&) override {}
  void did_finish_processing_photo(CaptureEngine&, const plat::capture::Photo&, const plat::base::Dict&,
                                   CaptureEnginePhotoConfiguration&) override {}
  void did_complete_photo_capture(CaptureEngine&) override {}

 private:
  friend class DetectorReports;

  MOLKEKYC(plat::geo::Rect frame_camera_preview, std::optional<plat::geo::Rect> frame_correct);
  void tap_focus();
  void handle_focus_tap_gesture_recognizer(plat::ui::TapRecognizer& recognizer);

  // Start steps; run on the caller or on the platform's answer thread.
  void request_access_then(plat::media::MediaType media, void (MOLKEKYC::*next)());
  void deny_access(plat::media::MediaType media, plat::capture::AuthStatus status);
  void request_microphone_then_start();
  void start_capture_engine_with_settings();
  void start_capture_engine();
  void setup_capture_engine();
  void setup_detector();
  void hide_focus_ring();
  // Whether the engine's delegate is still this controller, and not a newer one.
  bool is_engine_delegate() const;

  // Frame path (molkekyc_frame_hook.cpp).
  void process_frame(const plat::media::SampleBufferRef& sample_buffer);
  void face_detection_result_valid(bool valid, const plat::gfx::Image& image);
  void face_detection_result_detected(const FaceInvalid& face_invalid);
  void object_detection_id_card_valid(bool valid, std::vector<plat::geo::Point> points,
                                      std::optional<std::string> type, const plat::gfx::Image& image);

  // Recording (molkekyc_recording.cpp).
  void finish_recording(bool by_host);
  void add_new_face_detector_invalid();
  plat::fs::Url video_file_final();
  void clip_did_end(std::shared_ptr<CaptureEngineClip> clip, std::optional<plat::base::Error> error);
  void export_did_end(std::optional<plat::fs::Url> url, std::optional<plat::base::Error> error);

  // The host delegates, read on several threads.
  std::shared_ptr<MOLKEKYCCameraDelegate> camera_delegate_now() const;
  std::shared_ptr<MOLKEKYCFaceDetectorDelegate> face_detector_delegate_now() const;
  std::shared_ptr<MOLKEKYCIdCardDetectorDelegate> id_card_detector_delegate_now() const;

  // Main queue.
  std::shared_ptr<plat::ui::View> camera_preview_;
  plat::geo::Rect frame_camera_preview_;
  std::optional<plat::geo::Rect> frame_correct_;
  std::shared_ptr<FocusIndicatorView> focus_view_;
  std::shared_ptr<plat::ui::View> gesture_view_;
  std::optional<DetectType> is_type_;
  bool show_debug_ = false;
  std::shared_ptr<FaceInvalid> face_invalid_;
  std::shared_ptr<BlurGate> blur_gate_;
  // A clip was announced after `start_recording` and the stop has not come yet.
  bool recording_requested_ = false;
  bool clip_announced_ = false;

  // Fixed at construction.
  const int percent_face_valid_ = 70;
  const int percent_id_card_valid_ = 60;
  const std::shared_ptr<CaptureEngine> capture_engine_;
  const std::shared_ptr<DetectorSlots> detectors_;
  std::shared_ptr<DetectorReports> detector_reports_;  // set by `make`
  const std::shared_ptr<FaceSamples> face_invalids_;

  // Guarded by `mutex_`: read on the platform's answer thread and the export's completion thread.
  mutable std::mutex mutex_;
  plat::capture::Preset video_quality_ = plat::capture::Preset::hd1280x720();
  std::weak_ptr<MOLKEKYCCameraDelegate> camera_delegate_;
  std::weak_ptr<MOLKEKYCFaceDetectorDelegate> face_detector_delegate_;
  std::weak_ptr<MOLKEKYCIdCardDetectorDelegate> id_card_detector_delegate_;
  std::atomic<bool> with_microphone_input_{false};
  // Upright exports requested and not yet completed.
  std::atomic<int> pending_exports_{0};
};

}  // namespace molk_zuzo
