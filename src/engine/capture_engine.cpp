/*
 * Builds the process-wide capture engine and its lock-guarded accessors. The constructor makes an
 * aspect-fill preview layer, default video and photo configurations, and an audio configuration
 * with the high preset and AAC. It also makes a serial session queue tagged with a specific key,
 * then registers notice observers. Getters and setters go through read_locked and write_locked,
 * and delegates are held as weak pointers. Destruction stops the notices first, then strips the
 * session's inputs and outputs and releases the device, the recording session, the capture session
 * and the render context.
 */
#include <molk_zuzo/engine/capture_engine.h>

#include <string>

#include "capture_engine/capture_engine_queue_label.h"

namespace molk_zuzo {

namespace {

// Serial, so session work runs one block at a time, at user-interactive priority on top of the
// global default-priority queue. The label is the shared prefix followed by "CaptureSession".
plat::dispatch::QueueRef make_session_queue() {
  plat::dispatch::Attributes attributes;
  attributes.qos = plat::dispatch::QoS::user_interactive;
  attributes.target = plat::dispatch::Queue::global(plat::dispatch::QoS::default_qos);
  auto queue = plat::dispatch::Queue::serial(
      std::string(capture_engine_queue_label_prefix) + "CaptureSession", attributes);
  // Tags the queue with the process-wide key, so code holding that key can tell whether it is
  // running on this queue.
  queue->set_specific(capture_engine_capture_session_queue_specific_key());
  return queue;
}

// Aspect fill: the preview covers the whole layer and crops whatever does not fit.
std::shared_ptr<plat::capture::PreviewLayer> make_preview_layer() {
  auto layer = plat::capture::PreviewLayer::make();
  layer->set_gravity(plat::capture::Gravity::resize_aspect_fill);
  return layer;
}

// Options, sample rate and channel count are left empty; only preset, bit rate and format get
// values.
std::shared_ptr<CaptureEngineAudioConfiguration> make_audio_configuration() {
  auto configuration = std::make_shared<CaptureEngineAudioConfiguration>();
  configuration->set_preset(plat::capture::Preset::high());
  configuration->set_options(std::nullopt);
  configuration->set_bit_rate(CaptureEngineAudioConfiguration::audio_bit_rate_default);
  configuration->set_sample_rate(std::nullopt);
  configuration->set_channels_count(std::nullopt);
  configuration->set_format(plat::media::audio_format::mpeg4_aac);
  return configuration;
}

}  // namespace

// A function-local static, built once on first use; every call returns the same object, whose
// identity is what the queue tag matches.
const plat::dispatch::SpecificKey& capture_engine_capture_session_queue_specific_key() {
  static const plat::dispatch::SpecificKey key;
  return key;
}

// The first call creates the engine, with thread-safe static initialisation; every caller gets a
// copy of that same pointer.
std::shared_ptr<CaptureEngine> CaptureEngine::shared() {
  // Never released: the engine outlives every queue and notice that may still reach it.
  static const auto* const engine = new std::shared_ptr<CaptureEngine>(make());
  return *engine;
}

// Each call builds a separate engine, distinct from the one returned by shared().
std::shared_ptr<CaptureEngine> CaptureEngine::make() {
  return std::shared_ptr<CaptureEngine>(new CaptureEngine);
}

// Observers are registered last, once every member is built.
CaptureEngine::CaptureEngine()
    : preview_layer_(make_preview_layer()),
      video_configuration_(std::make_shared<CaptureEngineVideoConfiguration>()),
      audio_configuration_(make_audio_configuration()),
      photo_configuration_(std::make_shared<CaptureEnginePhotoConfiguration>()),
      session_queue_(make_session_queue()) {
  add_notice_observers();
}

// The notice target is forgotten and the registrations dropped before the session is taken apart.
CaptureEngine::~CaptureEngine() {
  forget_notice_target();
  notice_registrations_.clear();
  tear_down_on_destruction();
}

// Each step tolerates a missing session. The preview layer is detached whether or not a session
// existed.
void CaptureEngine::tear_down_on_destruction() {
  const auto session = capture_session();
  if (session) {
    // One bracket around removing every input and output; the session is not stopped first.
    session->begin_configuration();
    for (const auto& input : session->inputs()) session->remove_input(input);
    for (const auto& output : session->outputs()) session->remove_output(output);
    session->commit_configuration();
  }
  preview_layer()->set_session(nullptr);
  // Taken only after the locked getters above have returned; the four resets then happen as one
  // step under it.
  std::lock_guard lock(mutex_);
  current_device_.reset();
  recording_session_.reset();
  capture_session_.reset();
  ci_context_.reset();
}

// Delegates are weak: the engine never keeps one alive, and a delegate that is gone reads back as
// an expired pointer.
std::weak_ptr<CaptureEngineDelegate> CaptureEngine::delegate() const { return read_locked(delegate_); }
void CaptureEngine::set_delegate(std::weak_ptr<CaptureEngineDelegate> delegate) {
  write_locked(delegate_, std::move(delegate));
}
std::weak_ptr<CaptureEnginePreviewDelegate> CaptureEngine::preview_delegate() const {
  return read_locked(preview_delegate_);
}
void CaptureEngine::set_preview_delegate(std::weak_ptr<CaptureEnginePreviewDelegate> delegate) {
  write_locked(preview_delegate_, std::move(delegate));
}
std::weak_ptr<CaptureEngineDeviceDelegate> CaptureEngine::device_delegate() const {
  return read_locked(device_delegate_);
}
void CaptureEngine::set_device_delegate(std::weak_ptr<CaptureEngineDeviceDelegate> delegate) {
  write_locked(device_delegate_, std::move(delegate));
}
std::weak_ptr<CaptureEngineFlashAndTorchDelegate> CaptureEngine::flash_delegate() const {
  return read_locked(flash_delegate_);
}
void CaptureEngine::set_flash_delegate(std::weak_ptr<CaptureEngineFlashAndTorchDelegate> delegate) {
  write_locked(flash_delegate_, std::move(delegate));
}
std::weak_ptr<CaptureEngineVideoDelegate> CaptureEngine::video_delegate() const {
  return read_locked(video_delegate_);
}
void CaptureEngine::set_video_delegate(std::weak_ptr<CaptureEngineVideoDelegate> delegate) {
  write_locked(video_delegate_, std::move(delegate));
}
std::weak_ptr<CaptureEnginePhotoDelegate> CaptureEngine::photo_delegate() const {
  return read_locked(photo_delegate_);
}
void CaptureEngine::set_photo_delegate(std::weak_ptr<CaptureEnginePhotoDelegate> delegate) {
  write_locked(photo_delegate_, std::move(delegate));
}
std::weak_ptr<CaptureEnginePortraitEffectsMatteDelegate>
CaptureEngine::portrait_effects_matte_delegate() const {
  return read_locked(portrait_effects_matte_delegate_);
}
void CaptureEngine::set_portrait_effects_matte_delegate(
    std::weak_ptr<CaptureEnginePortraitEffectsMatteDelegate> delegate) {
  write_locked(portrait_effects_matte_delegate_, std::move(delegate));
}
std::weak_ptr<CaptureEngineMetadataOutputObjectsDelegate> CaptureEngine::metadata_objects_delegate()
    const {
  return read_locked(metadata_objects_delegate_);
}
void CaptureEngine::set_metadata_objects_delegate(
    std::weak_ptr<CaptureEngineMetadataOutputObjectsDelegate> delegate) {
  write_locked(metadata_objects_delegate_, std::move(delegate));
}

std::shared_ptr<plat::capture::PreviewLayer> CaptureEngine::preview_layer() const {
  return read_locked(preview_layer_);
}
void CaptureEngine::set_preview_layer(std::shared_ptr<plat::capture::PreviewLayer> layer) {
  write_locked(preview_layer_, std::move(layer));
}
std::shared_ptr<CaptureEngineVideoConfiguration> CaptureEngine::video_configuration() const {
  return read_locked(video_configuration_);
}
void CaptureEngine::set_video_configuration(
    std::shared_ptr<CaptureEngineVideoConfiguration> configuration) {
  write_locked(video_configuration_, std::move(configuration));
}
std::shared_ptr<CaptureEngineAudioConfiguration> CaptureEngine::audio_configuration() const {
  return read_locked(audio_configuration_);
}
void CaptureEngine::set_audio_configuration(
    std::shared_ptr<CaptureEngineAudioConfiguration> configuration) {
  write_locked(audio_configuration_, std::move(configuration));
}
std::shared_ptr<CaptureEnginePhotoConfiguration> CaptureEngine::photo_configuration() const {
  return read_locked(photo_configuration_);
}
void CaptureEngine::set_photo_configuration(
    std::shared_ptr<CaptureEnginePhotoConfiguration> configuration) {
  write_locked(photo_configuration_, std::move(configuration));
}
// Null both when nothing is stored and when the stored configuration is not a
// CaptureEngineARConfiguration.
std::shared_ptr<CaptureEngineARConfiguration> CaptureEngine::ar_configuration() const {
  return std::dynamic_pointer_cast<CaptureEngineARConfiguration>(read_locked(ar_configuration_));
}

bool CaptureEngine::automatically_configures_application_audio_session() const {
  return read_locked(automatically_configures_application_audio_session_);
}
void CaptureEngine::set_automatically_configures_application_audio_session(bool configures) {
  write_locked(automatically_configures_application_audio_session_, configures);
}
CaptureEngineCaptureMode CaptureEngine::capture_mode() const { return read_locked(capture_mode_); }
plat::capture::Position CaptureEngine::device_position() const {
  return read_locked(device_position_);
}
bool CaptureEngine::automatically_updates_device_orientation() const {
  return read_locked(automatically_updates_device_orientation_);
}
void CaptureEngine::set_automatically_updates_device_orientation(bool updates) {
  write_locked(automatically_updates_device_orientation_, updates);
}
plat::capture::VideoOrientation CaptureEngine::device_orientation() const {
  return read_locked(device_orientation_);
}
bool CaptureEngine::photo_stabilization_enabled() const {
  return read_locked(photo_stabilization_enabled_);
}
void CaptureEngine::set_photo_stabilization_enabled(bool enabled) {
  write_locked(photo_stabilization_enabled_, enabled);
}
plat::capture::Stabilization CaptureEngine::video_stabilization_mode() const {
  return read_locked(video_stabilization_mode_);
}
bool CaptureEngine::portrait_effects_matte_capture_enabled() const {
  return read_locked(portrait_effects_matte_capture_enabled_);
}
void CaptureEngine::set_portrait_effects_matte_capture_enabled(bool enabled) {
  write_locked(portrait_effects_matte_capture_enabled_, enabled);
}
std::optional<std::vector<std::string>> CaptureEngine::metadata_object_types() const {
  return read_locked(metadata_object_types_);
}
void CaptureEngine::set_metadata_object_types(std::optional<std::vector<std::string>> types) {
  write_locked(metadata_object_types_, std::move(types));
}

// An atomic read that does not take the engine mutex.
bool CaptureEngine::is_recording() const { return recording_.load(); }

// False when there is no capture session yet.
bool CaptureEngine::is_running() const {
  const auto session = capture_session();
  return session && session->is_running();
}

// Returns the recording session, not the capture session.
std::shared_ptr<CaptureEngineSession> CaptureEngine::session() const {
  return read_locked(recording_session_);
}

// The context is made outside the engine mutex; when two callers make one at once, the first
// one stored is kept.
std::shared_ptr<plat::gfx::RenderContext> CaptureEngine::shared_ci_context() {
  // Fast path: when a context is already stored, no GPU context is made.
  if (auto context = read_locked(ci_context_)) return context;
  auto made = plat::gfx::RenderContext::make_gpu(plat::gfx::GpuDevice::system_default());
  std::lock_guard lock(mutex_);
  if (!ci_context_) ci_context_ = std::move(made);
  return ci_context_;
}

// Setting null clears the slot, so the next shared_ci_context call makes a fresh GPU context.
void CaptureEngine::set_shared_ci_context(std::shared_ptr<plat::gfx::RenderContext> context) {
  write_locked(ci_context_, std::move(context));
}

}  // namespace molk_zuzo
