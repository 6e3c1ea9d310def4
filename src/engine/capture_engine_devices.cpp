// The capture session's video and audio devices for the capture mode: device defaults, input
// replacement and the position notices. Session queue only.

#include <string>
#include <utility>

#include <plat/capture/notices.h>
#include <plat/log/log.h>

#include <molk_zuzo/engine/capture_device_queries.h>
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

namespace {

// Only the video, photo and video_without_audio modes put a camera into the session, so audio mode
// leaves the camera alone.
bool configures_video(CaptureEngineCaptureMode mode) {
  return mode == CaptureEngineCaptureMode::video || mode == CaptureEngineCaptureMode::photo ||
         mode == CaptureEngineCaptureMode::video_without_audio;
}

// Only the video and audio modes take a microphone, so photo and video_without_audio never add or
// replace an audio input.
bool configures_audio(CaptureEngineCaptureMode mode) {
  return mode == CaptureEngineCaptureMode::video || mode == CaptureEngineCaptureMode::audio;
}

// Why a device does not feed the session, in the capture area's terms.
plat::base::Error source_unavailable(std::string why) {
  // The error uses the capture error domain with the source_unavailable code, which
  // is_source_error in the notices handlers counts as a source error.
  return plat::base::Error(plat::capture::error_domain,
                           static_cast<int>(plat::capture::ErrorCode::source_unavailable),
                           std::move(why));
}

plat::base::Error no_camera_at(plat::capture::Position position) {
  // Any position other than front or back reads "unspecified", so the message becomes "no camera
  // at the unspecified position".
  const char* side = position == plat::capture::Position::front  ? "front"
                     : position == plat::capture::Position::back ? "back"
                                                                 : "unspecified";
  return source_unavailable(std::string("no camera at the ") + side + " position");
}

}  // namespace

// With no capture session this returns an empty Status and sends no notices. Camera and microphone
// changes sit between one begin and one commit, with no return in between, so the bracket always
// closes. Only the camera's status is returned, and a microphone failure is discarded. The
// configuration notices are queued after the commit, and each one captures the configuration
// object as it is at that point.
plat::base::Status CaptureEngine::configure_session_devices() {
  if (!capture_session()) return {};
  const auto mode = capture_mode();
  begin_session_configuration();
  plat::base::Status camera;
  // The camera status is kept and not returned at once, so the microphone still gets configured
  // and the configuration is still committed.
  if (configures_video(mode)) camera = configure_video_device();
  if (configures_audio(mode)) {
    if (const auto microphone = audio_device())
      (void)configure_device(microphone, plat::media::MediaType::audio);
  }
  commit_session_configuration();
  if (configures_video(mode)) {
    // The video notice goes out whenever the mode configures video, even when the camera step
    // failed.
    notify_on_main<CaptureEngineDelegate>(
        &CaptureEngine::delegate, [configuration = video_configuration()](auto& delegate, auto& engine) {
          delegate.did_update_video_configuration(engine, *configuration);
        });
  }
  if (configures_audio(mode)) {
    notify_on_main<CaptureEngineDelegate>(
        &CaptureEngine::delegate, [configuration = audio_configuration()](auto& delegate, auto& engine) {
          delegate.did_update_audio_configuration(engine, *configuration);
        });
  }
  return camera;
}

// A requested device takes priority over the primary camera at the stored position. The request is
// cleared only after the input change succeeds.
plat::base::Status CaptureEngine::configure_video_device() {
  const auto position = device_position();
  auto device = requested_device();
  if (!device) device = primary_video_device(position);
  const auto current = current_device();
  // With no camera found, the current device stays as it was and the error names the position, for
  // example "no camera at the back position".
  if (!device) return no_camera_at(position);
  // The same device is already current, so there is no input change and no position notices.
  if (device == current) return {};
  // A camera that cannot replace the running one leaves the old camera current and in place, and
  // the position the old camera's, so that a later start does not try the failed camera again.
  if (const auto configured = configure_device(device, plat::media::MediaType::video); !configured) {
    // With no current camera, the stored position keeps the value that was asked for.
    if (current) write_locked(device_position_, current->position());
    return configured;
  }
  // The position changes when no camera was current, or when the new camera faces another way.
  // Going from back to front sends the will/did pair, while swapping between two back cameras
  // sends neither.
  const bool position_changes = !current || current->position() != device->position();
  if (position_changes) {
    notify_on_main<CaptureEngineDeviceDelegate>(
        &CaptureEngine::device_delegate,
        [](auto& delegate, auto& engine) { delegate.device_position_will_change(engine); });
  }
  // The will-change notice is queued before the current device is swapped and the did-change
  // notice after it, so the pair brackets the swap.
  set_current_device(device);
  set_requested_device(nullptr);
  if (position_changes) {
    notify_on_main<CaptureEngineDeviceDelegate>(
        &CaptureEngine::device_delegate,
        [](auto& delegate, auto& engine) { delegate.device_position_did_change(engine); });
  }
  return {};
}

// If the session already has an input of this media from the same device, this returns at once
// without applying defaults. Otherwise it replaces the session's input of this media with one for
// `device`. If adding the new input fails, it puts the previous device back and returns the failed
// add's error.
plat::base::Status CaptureEngine::configure_device(const plat::capture::DevicePtr& device,
                                                   plat::media::MediaType media) {
  const auto session = capture_session();
  if (session) {
    const auto input = device_input_with_media_type(media, *session);
    if (input && input->device() == device) return {};
  }
  // Defaults are applied before the session check, so a video device gets them even when there is
  // no session.
  if (media == plat::media::MediaType::video) apply_device_defaults(*device);
  if (!session) return {};
  const auto previous = device_input_with_media_type(media, *session);
  if (previous) {
    // Observers go with the removed video input, because add_input registers them again for
    // whichever camera it adds.
    session->remove_input(previous);
    if (previous->device()->has_media_type(plat::media::MediaType::video))
      remove_capture_device_observers();
  }
  const auto added = add_input(*session, device);
  // Put the earlier input back so the session keeps a device of this media.
  if (!added && previous) (void)add_input(*session, previous->device());
  return added;
}

// If the lock fails, the device is left untouched and only a log line is written. Each auto mode
// is set only when the device supports it. Subject-area monitoring is turned on without a support
// check. The lock is released once at the end.
void CaptureEngine::apply_device_defaults(plat::capture::Device& device) {
  using plat::capture::ExposureMode;
  using plat::capture::FocusMode;
  using plat::capture::WhiteBalanceMode;
  if (!device.lock_for_configuration()) {
    plat::log::print("CaptureEngine, low light failed to lock device for configuration");
    return;
  }
  if (device.supports_focus_mode(FocusMode::continuous_auto_focus)) {
    device.set_focus_mode(FocusMode::continuous_auto_focus);
    // Smooth autofocus is tried only when continuous autofocus could be set.
    if (device.supports_smooth_auto_focus()) device.set_smooth_auto_focus(true);
  }
  if (device.supports_exposure_mode(ExposureMode::continuous_auto_exposure))
    device.set_exposure_mode(ExposureMode::continuous_auto_exposure);
  if (device.supports_white_balance_mode(WhiteBalanceMode::continuous_auto_white_balance))
    device.set_white_balance_mode(WhiteBalanceMode::continuous_auto_white_balance);
  device.set_subject_area_monitoring(true);
  if (device.supports_low_light_boost()) device.set_auto_low_light_boost(true);
  device.unlock_for_configuration();
}

// Builds a DeviceInput for `device` and returns its error, after logging, if creation fails. If
// the session refuses the input, the error reads "<name>: the session cannot take its input". On
// success, a device with video gets observers and becomes video_input. Any other device becomes
// audio_input.
plat::base::Status CaptureEngine::add_input(plat::capture::Session& session,
                                            const plat::capture::DevicePtr& device) {
  const auto made = plat::capture::DeviceInput::make(device);
  if (!made) {
    plat::log::print("CaptureEngine, failure adding input device");
    return made.error();
  }
  const auto& input = *made;
  if (!session.can_add_input(input)) {
    return source_unavailable(device->name() + ": the session cannot take its input");
  }
  session.add_input(input);
  // A device that offers video counts as the video input even if it also offers audio.
  if (device->has_media_type(plat::media::MediaType::video)) {
    add_capture_device_observers(device);
    set_video_input(input);
  } else {
    set_audio_input(input);
  }
  return {};
}

// Removes every input the session lists, dropping observers for each video one. It then clears
// both stored inputs, even when the session had none.
void CaptureEngine::remove_inputs(plat::capture::Session& session) {
  for (const auto& input : session.inputs()) {
    session.remove_input(input);
    if (input->device()->has_media_type(plat::media::MediaType::video))
      remove_capture_device_observers();
  }
  set_video_input(nullptr);
  set_audio_input(nullptr);
}

}  // namespace molk_zuzo
