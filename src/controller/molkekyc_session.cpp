// Starting and stopping the capture: permissions, the engine settings, the engine start, stop,
// restart and the camera switch.
#include <molk_zuzo/controller/molkekyc.h>

#include <plat/av/settings_keys.h>
#include <plat/capture/authorization.h>
#include <plat/media/media_type.h>

namespace molk_zuzo {

namespace capture = plat::capture;
using plat::media::MediaType;

namespace {

// Fixed values that setup_capture_engine hands to the engine's video and audio configurations on
// each start.
constexpr int64_t video_bit_rate = 5'000'000;
constexpr int64_t video_max_key_frame_interval = 30;
constexpr int64_t audio_bit_rate = 128'000;

}  // namespace

// The preset is stored under mutex_ because setup_capture_engine reads it later, possibly from a
// permission-answer callback. The lock is released before the permission chain begins, so no
// callback ever waits on it.
void MOLKEKYC::start_session(capture::Preset video_quality) {
  {
    std::lock_guard lock(mutex_);
    video_quality_ = std::move(video_quality);
  }
  request_camera_then_start();
}

// The camera step: an access request keeps the controller alive until its answer has been
// handled, on the platform's answer thread.
void MOLKEKYC::request_camera_then_start() {
  const auto status = capture::authorization_status(MediaType::video);
  // Already authorized goes straight on without asking. Any other decided status is passed to the
  // delegate as it is, and nothing starts.
  if (status == capture::AuthStatus::authorized) return request_microphone_then_start();
  if (status != capture::AuthStatus::not_determined) {
    if (auto delegate = camera_delegate_now()) delegate->camera_permission_camera_denied(status);
    return;
  }
  // The callback holds `self`. A refusal is reported as denied because the answer carries only a
  // bool.
  capture::request_access(MediaType::video, [self = shared_from_this()](bool granted) {
    if (granted) return self->request_microphone_then_start();
    if (auto delegate = self->camera_delegate_now())
      delegate->camera_permission_camera_denied(capture::AuthStatus::denied);
  });
}

void MOLKEKYC::request_microphone_then_start() {
  // Without microphone input, the audio permission is neither checked nor requested.
  if (!with_microphone_input_) return start_capture_engine_with_settings();
  const auto status = capture::authorization_status(MediaType::audio);
  if (status == capture::AuthStatus::authorized) return start_capture_engine_with_settings();
  if (status != capture::AuthStatus::not_determined) {
    if (auto delegate = camera_delegate_now()) delegate->camera_permission_microphone_denied(status);
    return;
  }
  // Same shape as the camera step: only a grant moves on to starting the engine.
  capture::request_access(MediaType::audio, [self = shared_from_this()](bool granted) {
    if (granted) return self->start_capture_engine_with_settings();
    if (auto delegate = self->camera_delegate_now())
      delegate->camera_permission_microphone_denied(capture::AuthStatus::denied);
  });
}

// Reached only once every needed permission is granted. The settings are applied before the start,
// which uses them.
void MOLKEKYC::start_capture_engine_with_settings() {
  setup_capture_engine();
  start_capture_engine();
}

void MOLKEKYC::setup_capture_engine() {
  // The engine is given only weak references to the controller in all four delegate roles.
  capture_engine_->set_delegate(weak_from_this());
  capture_engine_->set_device_delegate(weak_from_this());
  capture_engine_->set_video_delegate(weak_from_this());
  capture_engine_->set_photo_delegate(weak_from_this());
  // Audio is left out of the capture mode exactly when the microphone permission step was skipped.
  capture_engine_->set_capture_mode(with_microphone_input_ ? CaptureEngineCaptureMode::video
                                                           : CaptureEngineCaptureMode::video_without_audio);
  const auto video = capture_engine_->video_configuration();
  {
    std::lock_guard lock(mutex_);
    video->set_preset(video_quality_);
  }
  video->set_bit_rate(video_bit_rate);
  video->set_max_key_frame_interval(video_max_key_frame_interval);
  video->set_profile_level(std::string(plat::av::profile::h264_high_auto));
  capture_engine_->audio_configuration()->set_bit_rate(audio_bit_rate);
}

void MOLKEKYC::start_capture_engine() {
  // Only a failed start is reported, as camera_did_fail; success is silent here.
  if (capture_engine_->start().ok()) return;
  if (auto delegate = camera_delegate_now()) delegate->camera_did_fail();
}

// Restarting reuses the settings already applied, without checking permissions or running setup
// again.
void MOLKEKYC::restart_session() { start_capture_engine(); }

void MOLKEKYC::stop_session() {
  // Nothing happens when no capture session exists.
  if (capture_engine_->capture_session_exists()) capture_engine_->stop();
}

void MOLKEKYC::toggle_camera() {
  // Back switches to front; any other position switches to back.
  capture_engine_->set_device_position(capture_engine_->device_position() == capture::Position::back
                                           ? capture::Position::front
                                           : capture::Position::back);
}

}  // namespace molk_zuzo
