#pragma once
// The camera engine: the one object (`CaptureEngine::shared()`) that owns the platform capture
// session with its inputs and outputs, the preview layer the controller shows, and the recording
// session that writes the clip. Capture-session changes, sample buffers and recording steps are
// serialised on the engine's serial session queue, marked with
// `capture_engine_capture_session_queue_specific_key()`.
//
// Threads:
// - Every property accessor may be called from any thread. The host and the controller write the
//   stored properties on the main thread, the session queue reads them when queued work runs;
//   one engine mutex guards the fields shared between threads (held only for the copy, never
//   across a callback or a dispatch), so readers get whole values.
// - The session-queue rule: `execute_closure_async_on_session_queue_if_necessary` always queues
//   its work, also from the session queue itself; `execute_on_session_queue_inline_or_sync` runs
//   its work at once on the session queue and otherwise waits for the queue. The session queue
//   never waits for the main queue; the main thread may wait for the session queue.
// - The configuration bracket (`begin_session_configuration`, `commit_session_configuration`)
//   runs on the session queue (REQUIRES, checked).
// - The frame-rate and format operations queue their work on the session queue and return at
//   once; the device-format notice is queued on the main queue.
// - `request_authorization` calls its completion on the main queue.
// - `start` and `stop` check on the caller's thread and queue the set-up and teardown on the
//   session queue; `session_will_start` and `will_start_preview` come there, the position and
//   configuration notices on the main queue. A set-up that leaves a mode which takes a camera
//   without one (none at the position, or its input could not be made) does not start the
//   session: it is torn down and `session_did_stop` follows on the main queue, after the teardown
//   and the set-up's bookkeeping, so a start from that notice is taken. The data outputs call `did_output` on the session
//   queue; the raw-frame hook and custom rendering run synchronously there, every other video
//   notice is queued on the main queue. `record`, `withdraw_clip_request` and the custom-context
//   setters run inline on the session queue, else wait for it; `pause` queues its work. An audio
//   append's duration check runs on the recording session's audio queue.
// - Platform notices: the running, stopped and interruption notices become main-queue work, the
//   background and runtime-error notices session-queue work; the port-format notice is handled on
//   the posting thread; the orientation notice waits for the session queue (inline when posted
//   there).
//
// Console lines: "unknown authorization type" (debug form) for a permission status beyond the
// four known ones; "CaptureEngine, could not set preset on session"; "CaptureEngine, couldn't add
// audio output to session" (and video, photo); "CaptureEngine, low light failed to lock device for
// configuration"; "CaptureEngine, failure adding input device"; "CaptureEngine, could not setup
// video session" (and audio); "CaptureEngine, error, media services are not available in the
// background"; "CaptureEngine, capture stopped: <the source's reason>" when a camera or
// microphone fails to start, fails while running or ends, or a set-up is left without its camera
// ("no camera at the <back|front> position" when none stands there); "unsupported frame rate for current
// device format config, <r> fps";
// "CaptureEngine, frame rate failed to lock device for configuration"; "CaptureEngine, could not
// find a current device format matching the requirements"; "CaptureEngine, active device format
// failed to lock device for configuration"; "CaptureEngine, failed to lock device on the highest
// frame rate"; "could not determine user attributes of file system"; the device controls' and
// the device observation's lines, listed with them below.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <plat/base/status.h>
#include <plat/capture/control_modes.h>
#include <plat/capture/data_output.h>
#include <plat/capture/device.h>
#include <plat/capture/device_input.h>
#include <plat/capture/metadata_output.h>
#include <plat/capture/photo_output.h>
#include <plat/capture/position.h>
#include <plat/capture/preset.h>
#include <plat/capture/preview_layer.h>
#include <plat/capture/session.h>
#include <plat/dispatch/queue.h>
#include <plat/geo/point.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/render_context.h>
#include <plat/kvo/observation.h>
#include <plat/media/media_type.h>
#include <plat/notify/center.h>
#include <plat/media/sample_buffer.h>

#include <molk_zuzo/capture_engine/capture_engine_ar_configuration.h>
#include <molk_zuzo/capture_engine/capture_engine_audio_configuration.h>
#include <molk_zuzo/capture_engine/capture_engine_authorization_status.h>
#include <molk_zuzo/capture_engine/capture_engine_capture_mode.h>
#include <molk_zuzo/capture_engine/capture_engine_device_type.h>
#include <molk_zuzo/capture_engine/capture_engine_mirroring_mode.h>
#include <molk_zuzo/capture_engine/capture_engine_photo_configuration.h>
#include <molk_zuzo/capture_engine/capture_engine_video_configuration.h>
#include <molk_zuzo/engine/capture_engine_delegate.h>
#include <molk_zuzo/engine/capture_engine_device_delegate.h>
#include <molk_zuzo/engine/capture_engine_flash_and_torch_delegate.h>
#include <molk_zuzo/engine/capture_engine_metadata_output_objects_delegate.h>
#include <molk_zuzo/engine/capture_engine_photo_delegate.h>
#include <molk_zuzo/engine/capture_engine_portrait_effects_matte_delegate.h>
#include <molk_zuzo/engine/capture_engine_preview_delegate.h>
#include <molk_zuzo/engine/capture_engine_video_delegate.h>
#include <molk_zuzo/recording/capture_engine_session.h>

namespace molk_zuzo {

// The key that marks the engine's session queue; one for the process, made on first use.
const plat::dispatch::SpecificKey& capture_engine_capture_session_queue_specific_key();

class CaptureEngine : public std::enable_shared_from_this<CaptureEngine>,
                      public plat::capture::SampleBufferDelegate {
 public:
  // Video and photo capture need strictly more free bytes than this in Documents' file system.
  static constexpr uint64_t minimum_free_bytes = 49'999'872;

  // The one engine, made on first access and kept for the life of the process.
  static std::shared_ptr<CaptureEngine> shared();
  // A new engine with every default (the system itself uses only `shared()`). An engine is
  // always held by a `std::shared_ptr`: its queued work keeps it alive.
  static std::shared_ptr<CaptureEngine> make();

  virtual ~CaptureEngine();
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  // Delegates, held weakly; none at first.
  virtual std::weak_ptr<CaptureEngineDelegate> delegate() const;
  virtual void set_delegate(std::weak_ptr<CaptureEngineDelegate> delegate);
  virtual std::weak_ptr<CaptureEnginePreviewDelegate> preview_delegate() const;
  virtual void set_preview_delegate(std::weak_ptr<CaptureEnginePreviewDelegate> delegate);
  virtual std::weak_ptr<CaptureEngineDeviceDelegate> device_delegate() const;
  virtual void set_device_delegate(std::weak_ptr<CaptureEngineDeviceDelegate> delegate);
  virtual std::weak_ptr<CaptureEngineFlashAndTorchDelegate> flash_delegate() const;
  virtual void set_flash_delegate(std::weak_ptr<CaptureEngineFlashAndTorchDelegate> delegate);
  virtual std::weak_ptr<CaptureEngineVideoDelegate> video_delegate() const;
  virtual void set_video_delegate(std::weak_ptr<CaptureEngineVideoDelegate> delegate);
  virtual std::weak_ptr<CaptureEnginePhotoDelegate> photo_delegate() const;
  virtual void set_photo_delegate(std::weak_ptr<CaptureEnginePhotoDelegate> delegate);
  virtual std::weak_ptr<CaptureEnginePortraitEffectsMatteDelegate> portrait_effects_matte_delegate()
      const;
  virtual void set_portrait_effects_matte_delegate(
      std::weak_ptr<CaptureEnginePortraitEffectsMatteDelegate> delegate);
  virtual std::weak_ptr<CaptureEngineMetadataOutputObjectsDelegate> metadata_objects_delegate()
      const;
  virtual void set_metadata_objects_delegate(
      std::weak_ptr<CaptureEngineMetadataOutputObjectsDelegate> delegate);

  // A new layer with aspect-fill gravity at first; its session is set at every set-up.
  virtual std::shared_ptr<plat::capture::PreviewLayer> preview_layer() const;
  virtual void set_preview_layer(std::shared_ptr<plat::capture::PreviewLayer> layer);
  virtual std::shared_ptr<CaptureEngineVideoConfiguration> video_configuration() const;
  virtual void set_video_configuration(std::shared_ptr<CaptureEngineVideoConfiguration> configuration);
  virtual std::shared_ptr<CaptureEngineAudioConfiguration> audio_configuration() const;
  virtual void set_audio_configuration(std::shared_ptr<CaptureEngineAudioConfiguration> configuration);
  virtual std::shared_ptr<CaptureEnginePhotoConfiguration> photo_configuration() const;
  virtual void set_photo_configuration(std::shared_ptr<CaptureEnginePhotoConfiguration> configuration);
  // The AR configuration when one is held; never set by the engine.
  virtual std::shared_ptr<CaptureEngineARConfiguration> ar_configuration() const;

  // Stored properties; a new value takes effect where the engine next reads it, except for the
  // setters with side effects below.
  virtual bool automatically_configures_application_audio_session() const;
  virtual void set_automatically_configures_application_audio_session(bool configures);
  virtual CaptureEngineCaptureMode capture_mode() const;
  virtual void set_capture_mode(CaptureEngineCaptureMode mode);
  virtual plat::capture::Position device_position() const;
  virtual void set_device_position(plat::capture::Position position);
  virtual bool automatically_updates_device_orientation() const;
  virtual void set_automatically_updates_device_orientation(bool updates);
  virtual plat::capture::VideoOrientation device_orientation() const;
  virtual void set_device_orientation(plat::capture::VideoOrientation orientation);
  virtual bool photo_stabilization_enabled() const;
  virtual void set_photo_stabilization_enabled(bool enabled);
  virtual plat::capture::Stabilization video_stabilization_mode() const;
  virtual void set_video_stabilization_mode(plat::capture::Stabilization mode);
  virtual bool portrait_effects_matte_capture_enabled() const;
  virtual void set_portrait_effects_matte_capture_enabled(bool enabled);
  // Metadata kinds to detect; none or empty means no metadata output.
  virtual std::optional<std::vector<std::string>> metadata_object_types() const;
  virtual void set_metadata_object_types(std::optional<std::vector<std::string>> types);

  virtual bool is_recording() const;
  // A capture session exists and runs.
  virtual bool is_running() const;
  // The recording session of the current capture session.
  virtual std::shared_ptr<CaptureEngineSession> session() const;
  // Made on first read (none without a GPU device); writing none makes the next read make a new
  // one.
  virtual std::shared_ptr<plat::gfx::RenderContext> shared_ci_context();
  virtual void set_shared_ci_context(std::shared_ptr<plat::gfx::RenderContext> context);

  // The session queue and its rules.
  const plat::dispatch::QueueRef& session_queue() const { return session_queue_; }
  void execute_closure_async_on_session_queue_if_necessary(std::function<void()> closure);
  void execute_on_session_queue_inline_or_sync(const std::function<void()>& closure) const;

  // The configuration bracket: only the outermost pair reaches the capture session, and the
  // outermost commit also chooses the object types of a metadata output added inside it; without
  // a capture session neither step does anything. REQUIRES: on the session queue.
  void begin_session_configuration();
  void commit_session_configuration();

  // Permissions.
  CaptureEngineAuthorizationStatus authorization_status_for_current_capture_mode() const;
  static CaptureEngineAuthorizationStatus authorization_status(plat::media::MediaType media);
  static void request_authorization(
      plat::media::MediaType media,
      std::function<void(plat::media::MediaType, CaptureEngineAuthorizationStatus)> completion);

  // Frame rate of the capture session's camera (the timescale of its maximum frame duration); 0
  // without a capture session or camera. Writing is queued on the session queue.
  int32_t frame_rate() const;
  void set_frame_rate(int32_t frame_rate);
  // Queued on the session queue: makes the smallest format of at least `dimensions` that allows
  // `frame_rate` the current device's active format.
  void update_device_format(int32_t frame_rate, plat::media::Dimensions dimensions);
  // Queued on the session queue: the current device's format and range with the highest rate.
  void configure_device_for_highest_frame_rate();
  // A camera of a video-capable kind is present (asked anew at each read).
  bool is_video_capture_supported() const;
  bool can_capture_video() const;
  bool can_capture_photo() const;

  // "A capture session exists": one is present, or a set-up or teardown of one is pending.
  bool capture_session_exists() const;

  // ---- Device controls: the current video device's flash, torch, focus, exposure, white
  // balance and zoom.
  // Threads: getters, `set_flash_mode`, `set_lens_position`, `set_exposure_mode` and the
  // operations run on the caller's thread; the other setters capture their value and act on the
  // session queue, on whichever device is current when they run. Without a current device a
  // getter gives its default (flash mode: the stored one; torch off; focus, exposure and white
  // balance modes locked; lens 1.0; temperature 8000 K; tint 150; zoom 1.0) and a setter does
  // nothing. No control sends a notice itself; device observation does.
  // Console lines: every device change is made under the device's configuration lock; when the
  // lock fails nothing changes and one line says "CaptureEngine, <control> failed to lock device
  // for configuration", where <control> is "torchMode", "focusMode", "lens position",
  // "focusAtAdjustedPointOfInterest", "exposureMode", "exposeAtAdjustedPointOfInterest",
  // "setExposureModeCustom" (duration and ISO), "setExposureTargetBias", "whiteBalanceMode",
  // "deviceWhiteBalanceGains" (temperature and tint), "setWhiteBalanceModeLocked" (gains),
  // "zoomFactor" or "focusExposeAndAdjustWhiteBalance". A value that is not finite changes
  // nothing.
  bool is_flash_available() const;
  // Stored in the photo configuration, and only when the photo output supports it.
  plat::capture::FlashMode flash_mode() const;
  void set_flash_mode(plat::capture::FlashMode mode);
  bool is_torch_available() const;
  plat::capture::TorchMode torch_mode() const;
  void set_torch_mode(plat::capture::TorchMode mode);
  bool is_focus_point_of_interest_supported() const;
  bool is_focus_lock_supported() const;
  bool is_adjusting_focus() const;
  plat::capture::FocusMode focus_mode() const;
  void set_focus_mode(plat::capture::FocusMode mode);
  float lens_position() const;
  // Only while the focus is locked: locks it at `position` clamped to 0...1.
  void set_lens_position(float position);
  bool is_exposure_lock_supported() const;
  bool is_adjusting_exposure() const;
  plat::capture::ExposureMode exposure_mode() const;
  // Also sets the white balance mode that goes with the exposure mode.
  void set_exposure_mode(plat::capture::ExposureMode mode);
  bool is_white_balance_lock_supported() const;
  bool is_adjusting_white_balance() const;
  plat::capture::WhiteBalanceMode white_balance_mode() const;
  void set_white_balance_mode(plat::capture::WhiteBalanceMode mode);
  // Only while the white balance is locked: 3000...8000 K and tint -150...150, applied as gains.
  float white_balance_temperature() const;
  void set_white_balance_temperature(float temperature);
  float white_balance_tint() const;
  void set_white_balance_tint(float tint);
  // 1 up to the active format's maximum.
  float video_zoom_factor() const;
  void set_video_zoom_factor(float factor);
  // Points are in the device's normalised space and pass unchanged. Ignored while the device
  // adjusts focus or exposure (exposure only, for the exposure point).
  void focus_at_adjusted_point_of_interest(plat::geo::Point adjusted_point);
  void expose_at_adjusted_point_of_interest(plat::geo::Point adjusted_point);
  // Custom exposure of (maximum - lower) * duration^duration_power + lower seconds, where lower
  // is the larger of the format's minimum and `min_duration_range_limit`; kept inside the
  // format's range.
  void expose_with_duration(double duration, double duration_power,
                            double min_duration_range_limit);
  void expose_with_iso(float iso);
  void expose_with_target_bias(float target_bias);
  // Locks the white balance with the gains, each kept within 1 and the device's maximum.
  void adjust_white_balance_gains(plat::capture::WhiteBalanceGains gains);
  plat::capture::WhiteBalanceMode white_balance_mode_best_for_exposure_mode(
      plat::capture::ExposureMode exposure_mode) const;
  // Tap to focus: focus and exposure at the point, continuous white balance, subject-area
  // monitoring off until focus or exposure settles.
  void focus_expose_and_adjust_white_balance(plat::geo::Point adjusted_point);

  // ---- Device observation: device changes become delegate notices on the main queue.
  // Threads: observers are added and removed on the session queue (REQUIRES, checked); their
  // handlers, the settle handling included, run on the thread that changed the device property,
  // and each notice is queued on the main queue. Only the current video device's changes count:
  // the settle handling acts on the device observed, and only while the engine's lock shows it
  // current, so a handler still running after a camera switch leaves the new camera alone.
  // Console lines: "CaptureEngine, focus ending failed to lock device for configuration",
  // "CaptureEngine, exposure ending failed to lock device for configuration", "CaptureEngine,
  // failed to lock device for white balance exposure configuration".
  // The thirteen observations of a video device (adjusting flags, flash and torch availability,
  // torch activity, lens, exposure values, gains, zoom).
  void add_capture_device_observers(const plat::capture::DevicePtr& device);
  void remove_capture_device_observers();
  // The photo output's flash-scene observation.
  void add_capture_output_observers();
  void remove_capture_output_observers();
  void focus_started();
  void focus_ended(plat::capture::Device& observed);
  void exposure_started();
  void exposure_ended(plat::capture::Device& observed);
  void white_balance_started();
  void white_balance_ended(plat::capture::Device& observed);

  // --- Capture session lifecycle ---
  // Checks on the caller's thread, then queues the set-up on the session queue. Errors
  // (CaptureEngineError): `authorization` without access for the capture mode (tested first);
  // `started` while a capture session exists, its queued set-up or teardown included. Nothing is
  // queued on an error.
  plat::base::Status start();
  // Queues the teardown when a capture session exists, also one whose set-up is still queued
  // (the teardown then runs after it); otherwise does nothing.
  void stop();

  // --- Sample intake ---
  // The data outputs' delegate, on the session queue: every video frame goes first to the video
  // delegate's raw-frame hook (synchronously), then becomes the last video frame, then goes to the
  // recording path; every audio buffer becomes the last audio buffer and goes to the recording
  // path.
  void did_output(plat::capture::Output& output, plat::media::SampleBufferRef sample_buffer,
                  plat::capture::Connection& connection) override;

  // --- Recording control ---
  // Turns recording on and begins a clip when the recording session has no writer; inline on the
  // session queue, else waits for it. `did_start_clip_in_session` follows on the main queue. A
  // writer needs its inputs, which the first video frame and audio buffer of a capture set up:
  // until the session has those the capture mode records (video, and audio in the video mode),
  // the clip is only requested and begins with the first video frame that finds them.
  void record();
  // Withdraws a clip that `record` requested and that has not begun, so that no later frame
  // begins it; true when there was one. Inline on the session queue, else waits for it.
  bool withdraw_clip_request();
  // Turns recording off at once, then on the session queue withdraws a requested clip and ends a
  // started one: `did_complete_clip` (when a clip came back) and then `completion` on the main
  // queue; `completion` runs exactly once in every outcome.
  void pause(std::function<void()> completion = {});

  // --- Capture property setters ---
  // Each stores its value on the caller's thread. `set_capture_mode` with a new value sends
  // `capture_mode_will_change` on the caller's thread and queues the reconfiguration, which ends
  // with `capture_mode_did_change` on the session queue. `set_device_position` (every write, an
  // equal value too) and `flip_capture_device_position` queue the device configuration;
  // `set_video_stabilization_mode` queues the stabilization of the video connection.
  // `set_device_orientation` switches automatic orientation updates off and resets an empty
  // recording session; it, the mirroring mode, freezing the preview and the audio-input switches
  // run inline on the session queue, else wait for it.
  void flip_capture_device_position();
  CaptureEngineMirroringMode mirroring_mode() const;
  void set_mirroring_mode(CaptureEngineMirroringMode mode);
  void freeze_preview();
  void unfreeze_preview();
  void disable_audio_input_device();
  void enable_audio_input_device();
  // Error CaptureEngineError::device_not_available when no device of that kind exists at
  // `device_position()` (nothing queued); otherwise queues the switch to that device.
  plat::base::Status change_capture_device_if_available(CaptureEngineDeviceType type);
  // Custom-context rendering: while on, the video delegate may replace the recorded picture
  // from `render_to_custom_context_with_image_buffer`. Both setters run inline on the session
  // queue, else wait for it; turning rendering on or off drops the custom buffer.
  bool is_video_custom_context_rendering_enabled() const;
  void set_is_video_custom_context_rendering_enabled(bool enabled);
  std::shared_ptr<plat::gfx::PixelBuffer> video_custom_context_image_buffer() const;
  void set_video_custom_context_image_buffer(std::shared_ptr<plat::gfx::PixelBuffer> buffer);

 protected:
  // For `make` and for engines derived from this one, which are held by a `std::shared_ptr` too.
  CaptureEngine();

  // Pending set-up and teardown of the capture session, counted by those who queue them.
  void note_capture_session_set_up_queued();
  void note_capture_session_set_up_ran();
  void note_capture_session_teardown_queued();
  void note_capture_session_teardown_ran();

  // The private fields; the capture-session fields are replaced on the session queue only.
  int session_configuration_count() const { return session_configuration_count_; }
  virtual std::shared_ptr<CaptureEngineSession> recording_session() const;
  virtual void set_recording_session(std::shared_ptr<CaptureEngineSession> session);
  virtual double last_video_frame_time_interval() const;
  virtual void set_last_video_frame_time_interval(double seconds);
  virtual bool video_custom_context_rendering_enabled() const;
  virtual void set_video_custom_context_rendering_enabled(bool enabled);
  virtual std::shared_ptr<plat::gfx::PixelBuffer> session_video_custom_context_image_buffer() const;
  virtual void set_session_video_custom_context_image_buffer(
      std::shared_ptr<plat::gfx::PixelBuffer> buffer);
  virtual plat::capture::SessionPtr capture_session() const;
  virtual void set_capture_session(plat::capture::SessionPtr session);
  virtual std::shared_ptr<plat::capture::DeviceInput> video_input() const;
  virtual void set_video_input(std::shared_ptr<plat::capture::DeviceInput> input);
  virtual std::shared_ptr<plat::capture::DeviceInput> audio_input() const;
  virtual void set_audio_input(std::shared_ptr<plat::capture::DeviceInput> input);
  virtual std::shared_ptr<plat::capture::VideoDataOutput> video_output() const;
  virtual void set_video_output(std::shared_ptr<plat::capture::VideoDataOutput> output);
  virtual std::shared_ptr<plat::capture::AudioDataOutput> audio_output() const;
  virtual void set_audio_output(std::shared_ptr<plat::capture::AudioDataOutput> output);
  virtual std::shared_ptr<plat::capture::MovieFileOutput> movie_file_output() const;
  virtual std::shared_ptr<plat::capture::PhotoOutput> photo_output() const;
  virtual void set_photo_output(std::shared_ptr<plat::capture::PhotoOutput> output);
  virtual std::shared_ptr<plat::capture::MetadataOutput> metadata_output() const;
  virtual void set_metadata_output(std::shared_ptr<plat::capture::MetadataOutput> output);
  virtual plat::capture::DevicePtr current_device() const;
  virtual void set_current_device(plat::capture::DevicePtr device);
  virtual plat::capture::DevicePtr requested_device() const;
  virtual void set_requested_device(plat::capture::DevicePtr device);
  virtual plat::media::SampleBufferRef last_video_frame() const;
  virtual void set_last_video_frame(plat::media::SampleBufferRef frame);
  virtual plat::media::SampleBufferRef last_audio_frame() const;
  virtual void set_last_audio_frame(plat::media::SampleBufferRef frame);
  virtual bool ar_running() const;
  virtual std::shared_ptr<plat::gfx::PixelBuffer> last_ar_frame() const;

  // Queues `notice` for the delegate that `delegate_of` reads, on the main queue; the delegate
  // is looked up when the notice runs, and the engine is kept alive until then.
  template <typename Delegate>
  void notify_on_main(std::weak_ptr<Delegate> (CaptureEngine::*delegate_of)() const,
                      std::function<void(Delegate&, CaptureEngine&)> notice) {
    plat::dispatch::Queue::main()->async([self = shared_from_this(), delegate_of, notice] {
      if (auto delegate = ((*self).*delegate_of)().lock()) notice(*delegate, *self);
    });
  }

 private:
  // --- Capture session set-up and teardown (session queue only) ---
  // Checks and counts a set-up in one step, so two starts cannot both pass.
  bool claim_capture_session_set_up();
  void set_up_capture_session();
  // Stops `session` when it runs, removes its inputs and outputs, ends an open clip of the
  // recording session, empties the capture-session fields and lets go of the last video frame
  // and audio buffer. Nothing when `session` is no longer the engine's capture session.
  void tear_down_capture_session(const plat::capture::SessionPtr& session);
  void configure_session();
  void remove_unused_outputs_for_current_camera_mode(plat::capture::Session& session);
  void apply_preset(plat::capture::Session& session, const plat::capture::Preset& preset);
  bool add_audio_output();
  bool add_video_output();
  bool add_photo_output();
  // An error, saying why, when the capture mode takes a camera and none could be made current:
  // none stands at the position, or its input could not be made or added. A camera that was
  // current before stays current and in place then.
  plat::base::Status configure_session_devices();
  plat::base::Status configure_video_device();
  // An error, saying why, when the device does not feed the session afterwards; an earlier input
  // it was to replace is then put back.
  plat::base::Status configure_device(const plat::capture::DevicePtr& device,
                                      plat::media::MediaType media);
  void apply_device_defaults(plat::capture::Device& device);
  plat::base::Status add_input(plat::capture::Session& session, const plat::capture::DevicePtr& device);
  // Adds the metadata output (delegate on the main queue) when the session lacks it; its object
  // types are chosen at the outermost commit that follows.
  void configure_metadata_objects();
  // Sets the metadata output's object types to those of `metadata_object_types()` that it lists
  // as available, in that order.
  void choose_metadata_object_types();
  void remove_inputs(plat::capture::Session& session);
  void remove_outputs(plat::capture::Session& session);
  // Resets the recording session when its current clip holds neither audio nor video.
  void reset_empty_recording_session();

  // --- Session, device and application notices ---
  // Registered by the initializer with the default notification centre, ended first thing on
  // destruction. Each handler runs on the posting thread and decides where its work runs; it
  // reaches the engine only through a strong reference taken while the engine is alive, so a
  // notice being posted while the engine is destroyed does nothing.
  class NoticeTarget;
  void add_notice_observers();
  void forget_notice_target();
  void handle_application_did_enter_background();
  void handle_session_did_start_running();
  void handle_session_did_stop_running();
  void handle_session_runtime_error(const plat::notify::Notification& notice);
  // The console line for a capture that stopped, or could not start, because of its source.
  static void print_capture_stopped(const plat::base::Error& why);
  void handle_session_was_interrupted();
  void handle_session_interruption_ended();
  void device_input_port_format_description_did_change();
  void device_subject_area_did_change();
  void device_orientation_did_change();

  // --- Sample intake (session queue only) ---
  void handle_video_frame(const plat::media::SampleBufferRef& frame);
  void handle_audio_buffer(const plat::media::SampleBufferRef& buffer);
  void handle_video_output(const plat::media::SampleBufferRef& frame,
                           const std::shared_ptr<CaptureEngineSession>& session);
  void handle_audio_output(const plat::media::SampleBufferRef& buffer,
                           const std::shared_ptr<CaptureEngineSession>& session);
  // Session queue (after a video append) or the recording session's audio queue (after an audio
  // append): ends the clip once it has reached the video configuration's maximum duration.
  void check_session_duration(const std::shared_ptr<CaptureEngineSession>& session);
  void begin_recording_new_clip_if_necessary();
  // The session has the writer inputs that the capture mode records.
  bool has_writer_inputs(const CaptureEngineSession& session) const;
  // Ends the recording session's started clip on the session queue (queued), as `pause` does.
  void end_clip_of_recording(std::function<void()> completion);

  template <typename T>
  T read_locked(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  template <typename T>
  void write_locked(T& field, T value) {
    std::lock_guard lock(mutex_);
    field = std::move(value);
  }
  void require_session_queue(const char* operation) const;
  void tear_down_on_destruction();

  // ---- Device observation.
  void flash_scene_changed();
  // Whether `device` is the current video device (read under the engine's lock).
  bool is_current_device(const plat::capture::Device& device) const;
  // Queues the argument-free `requirement` of the delegate that `delegate_of` reads, on main.
  template <typename Delegate>
  void send_on_main(std::weak_ptr<Delegate> (CaptureEngine::*delegate_of)() const,
                    void (Delegate::*requirement)(CaptureEngine&)) {
    notify_on_main<Delegate>(delegate_of, [requirement](Delegate& delegate, CaptureEngine& engine) {
      (delegate.*requirement)(engine);
    });
  }

  mutable std::mutex mutex_;
  std::weak_ptr<CaptureEngineDelegate> delegate_;
  std::weak_ptr<CaptureEnginePreviewDelegate> preview_delegate_;
  std::weak_ptr<CaptureEngineDeviceDelegate> device_delegate_;
  std::weak_ptr<CaptureEngineFlashAndTorchDelegate> flash_delegate_;
  std::weak_ptr<CaptureEngineVideoDelegate> video_delegate_;
  std::weak_ptr<CaptureEnginePhotoDelegate> photo_delegate_;
  std::weak_ptr<CaptureEnginePortraitEffectsMatteDelegate> portrait_effects_matte_delegate_;
  std::weak_ptr<CaptureEngineMetadataOutputObjectsDelegate> metadata_objects_delegate_;
  std::shared_ptr<plat::capture::PreviewLayer> preview_layer_;
  std::shared_ptr<CaptureEngineVideoConfiguration> video_configuration_;
  std::shared_ptr<CaptureEngineAudioConfiguration> audio_configuration_;
  std::shared_ptr<CaptureEnginePhotoConfiguration> photo_configuration_;
  bool automatically_configures_application_audio_session_ = true;
  CaptureEngineCaptureMode capture_mode_ = CaptureEngineCaptureMode::video;
  plat::capture::Position device_position_ = plat::capture::Position::back;
  bool automatically_updates_device_orientation_ = false;
  plat::capture::VideoOrientation device_orientation_ = plat::capture::VideoOrientation::portrait;
  bool photo_stabilization_enabled_ = false;
  plat::capture::Stabilization video_stabilization_mode_ = plat::capture::Stabilization::automatic;
  bool portrait_effects_matte_capture_enabled_ = false;
  std::optional<std::vector<std::string>> metadata_object_types_;
  const plat::dispatch::QueueRef session_queue_;
  int session_configuration_count_ = 0;  // session queue only
  bool metadata_object_types_owed_ = false;  // session queue only
  bool clip_requested_ = false;              // session queue only
  std::atomic<bool> recording_{false};
  std::shared_ptr<CaptureEngineSession> recording_session_;
  double last_video_frame_time_interval_ = 0;
  bool video_custom_context_rendering_enabled_ = false;
  std::shared_ptr<plat::gfx::PixelBuffer> session_video_custom_context_image_buffer_;
  plat::capture::SessionPtr capture_session_;
  std::shared_ptr<plat::capture::DeviceInput> video_input_;
  std::shared_ptr<plat::capture::DeviceInput> audio_input_;
  std::shared_ptr<plat::capture::VideoDataOutput> video_output_;
  std::shared_ptr<plat::capture::AudioDataOutput> audio_output_;
  std::shared_ptr<plat::capture::MovieFileOutput> movie_file_output_;
  std::shared_ptr<plat::capture::PhotoOutput> photo_output_;
  std::shared_ptr<plat::capture::MetadataOutput> metadata_output_;
  plat::capture::DevicePtr current_device_;
  plat::capture::DevicePtr requested_device_;
  std::vector<plat::kvo::Observation> observers_;                 // session queue only
  std::vector<plat::kvo::Observation> capture_output_observers_;  // session queue only
  plat::media::SampleBufferRef last_video_frame_;
  plat::media::SampleBufferRef last_audio_frame_;
  std::shared_ptr<plat::gfx::RenderContext> ci_context_;
  bool ar_running_ = false;
  std::shared_ptr<CaptureEngineConfiguration> ar_configuration_;
  std::shared_ptr<plat::gfx::PixelBuffer> last_ar_frame_;
  int pending_set_ups_ = 0;
  int pending_teardowns_ = 0;
  std::shared_ptr<NoticeTarget> notice_target_;
  std::vector<plat::notify::Token> notice_registrations_;

  // ---- Still photos and metadata objects ----
  // Photos from the video stream are made on the session queue and delivered to the video
  // delegate on the main queue; photo-output steps and metadata objects reach their delegates on
  // the main queue. The session queue never waits for the main queue. Console lines: none.
 public:
  // The engine's TIFF entries under their own keys (plat/imageio/property_keys.h), made anew at
  // every read: software "CaptureEngine", the artist (the project's web address) and the date
  // time now as ISO-8601 text.
  static plat::base::Dict tiff_metadata();
  // Any thread; queues the work on the session queue and returns. Without a recording session
  // nothing is delivered; otherwise the video delegate gets the photo dictionary of the last
  // video frame (or of the custom-context frame) on the main queue: the JPEG and the JPEG cropped
  // to the video configuration's aspect ratio, the frame's metadata with the TIFF entries merged
  // in; none when there is nothing to take. A crop that yields no picture leaves both JPEGs out.
  void capture_photo_from_video();
  // Any thread: one photo through the photo output (photo mode) with settings from the photo
  // configuration; nothing without photo output, camera connection or settings. The output and
  // the device are read as copies under the engine's lock.
  void capture_photo();
  // The receiver of the metadata output's objects, to be set as its delegate on the main queue:
  // each object transformed into preview-layer coordinates (those that cannot be are dropped)
  // goes to the metadata-objects delegate there.
  std::shared_ptr<plat::capture::MetadataObjectsDelegate> metadata_objects_receiver();

 private:
  class PhotoCaptureReceiver;
  class MetadataObjectsReceiver;
  // REQUIRES: on the session queue.
  void take_photo_from_video();
  std::shared_ptr<PhotoCaptureReceiver> photo_capture_receiver();
  std::shared_ptr<PhotoCaptureReceiver> photo_capture_receiver_;
  std::shared_ptr<MetadataObjectsReceiver> metadata_objects_receiver_;
};

}  // namespace molk_zuzo
