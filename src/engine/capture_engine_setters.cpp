// The property setters with side effects: capture mode, device position, orientation,
// stabilization, mirroring, freezing the preview, the audio input, and the device kind. The
// values are stored on the caller's thread; work on the capture session runs on the session
// queue.

#include <molk_zuzo/capture_engine/capture_engine_error.h>
#include <molk_zuzo/engine/capture_device_queries.h>
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

void CaptureEngine::set_capture_mode(CaptureEngineCaptureMode mode) {
  CaptureEngineCaptureMode previous;
  {
    std::lock_guard lock(mutex_);
    // The old mode is swapped out under the lock and compared afterwards, so setting the current
    // mode again returns before the delegate hears anything or any work is queued.
    previous = std::exchange(capture_mode_, mode);
  }
  if (previous == mode) return;
  if (const auto delegate = this->delegate().lock()) delegate->capture_mode_will_change(*this);
  // The delegate hears will-change on the caller's thread and did-change on the session queue,
  // after the session, devices and metadata have been reconfigured; the shared pointer keeps the
  // engine alive until the closure runs.
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this()] {
    self->configure_session();
    (void)self->configure_session_devices();
    self->configure_metadata_objects();
    // A current clip with neither audio nor video is reset after the reconfiguration; a clip that
    // already holds samples is left open.
    self->reset_empty_recording_session();
    if (const auto delegate = self->delegate().lock()) delegate->capture_mode_did_change(*self);
  });
}

void CaptureEngine::set_device_position(plat::capture::Position position) {
  // The position is stored at once, so device_position returns the new value before the queued
  // reconfiguration has run.
  write_locked(device_position_, position);
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this()] {
    (void)self->configure_session_devices();
    self->reset_empty_recording_session();
  });
}

void CaptureEngine::flip_capture_device_position() {
  // Only back flips to front; front or any other position flips to back.
  set_device_position(device_position() == plat::capture::Position::back
                          ? plat::capture::Position::front
                          : plat::capture::Position::back);
}

void CaptureEngine::set_device_orientation(plat::capture::VideoOrientation orientation) {
  {
    std::lock_guard lock(mutex_);
    device_orientation_ = orientation;
    // Setting an orientation by hand turns off the automatic orientation updates.
    automatically_updates_device_orientation_ = false;
  }
  // The call does not return before the closure has run, so capturing this bare is enough and the
  // empty clip is already reset when the setter returns.
  execute_on_session_queue_inline_or_sync([this] { reset_empty_recording_session(); });
}

void CaptureEngine::set_video_stabilization_mode(plat::capture::Stabilization mode) {
  write_locked(video_stabilization_mode_, mode);
  // The mode is read back from the stored value when the closure runs, so among several queued
  // calls each applies the latest stored mode.
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this()] {
    self->begin_session_configuration();
    const auto output = self->video_output();
    const auto connection = output ? output->connection(plat::media::MediaType::video) : nullptr;
    if (connection && connection->supports_stabilization())
      connection->set_preferred_stabilization(self->video_stabilization_mode());
    self->commit_session_configuration();
  });
}

CaptureEngineMirroringMode CaptureEngine::mirroring_mode() const {
  auto mode = CaptureEngineMirroringMode::off;
  // With no preview connection, or one that cannot mirror, the answer stays off; automatic
  // adjustment is reported as auto_ even when the connection is also mirrored.
  execute_on_session_queue_inline_or_sync([&] {
    const auto connection = preview_layer()->connection();
    if (!connection || !connection->supports_mirroring()) return;
    if (connection->automatically_adjusts_mirroring())
      mode = CaptureEngineMirroringMode::auto_;
    else if (connection->is_mirrored())
      mode = CaptureEngineMirroringMode::on;
  });
  return mode;
}

void CaptureEngine::set_mirroring_mode(CaptureEngineMirroringMode mode) {
  // Captures by reference because the closure has finished before the setter returns.
  execute_on_session_queue_inline_or_sync([&] {
    const auto output = video_output();
    if (!capture_session() || !output) return;
    const auto video = output->connection(plat::media::MediaType::video);
    const auto preview = preview_layer()->connection();
    const bool video_mirrors = video && video->supports_mirroring();
    const bool preview_mirrors = preview && preview->supports_mirroring();
    // A connection takes a mirrored flag only with its automatic adjustment off.
    const auto mirror_video = [&](bool mirrored) {
      video->set_automatically_adjusts_mirroring(false);
      video->set_mirrored(mirrored);
    };
    if (mode == CaptureEngineMirroringMode::auto_) {
      const auto device = current_device();
      // In auto mode the recorded video is mirrored only for a front camera and the preview
      // adjusts itself; with no current device the video connection is left as it was.
      if (video_mirrors && device) mirror_video(device->position() == plat::capture::Position::front);
      if (preview_mirrors) preview->set_automatically_adjusts_mirroring(true);
      return;
    }
    // On and off set both connections explicitly, each with its automatic adjustment turned off
    // first.
    const bool mirrored = mode == CaptureEngineMirroringMode::on;
    if (video_mirrors) mirror_video(mirrored);
    if (preview_mirrors) {
      preview->set_automatically_adjusts_mirroring(false);
      preview->set_mirrored(mirrored);
    }
  });
}

void CaptureEngine::freeze_preview() {
  execute_on_session_queue_inline_or_sync([this] {
    // Freezing only disables the preview layer's connection; the session itself is not stopped.
    if (const auto connection = preview_layer()->connection()) connection->set_enabled(false);
  });
}

void CaptureEngine::unfreeze_preview() {
  execute_on_session_queue_inline_or_sync([this] {
    if (const auto connection = preview_layer()->connection()) connection->set_enabled(true);
  });
}

void CaptureEngine::disable_audio_input_device() {
  execute_on_session_queue_inline_or_sync([this] {
    const auto input = audio_input();
    const auto session = capture_session();
    // The input stays in audio_input(), so enable_audio_input_device can add the same input back
    // later.
    if (input && session) session->remove_input(input);
  });
}

void CaptureEngine::enable_audio_input_device() {
  execute_on_session_queue_inline_or_sync([this] {
    const auto input = audio_input();
    const auto session = capture_session();
    // The input is added only when the session accepts it.
    if (input && session && session->can_add_input(input)) session->add_input(input);
  });
}

plat::base::Status CaptureEngine::change_capture_device_if_available(CaptureEngineDeviceType type) {
  // The device is looked up on the caller's thread at the stored position; when none matches the
  // error returns at once and nothing is queued, otherwise it becomes the requested device and is
  // configured on the session queue.
  const auto device = capture_device_with_type(avfoundation_type(type), device_position());
  if (!device) return to_error(CaptureEngineError::device_not_available);
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), device] {
    self->set_requested_device(device);
    (void)self->configure_session_devices();
    self->reset_empty_recording_session();
  });
  return {};
}

}  // namespace molk_zuzo
