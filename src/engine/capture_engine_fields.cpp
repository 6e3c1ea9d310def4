/*
 * Accessors for the engine's shared state, which the session queue, delegates and notice handlers
 * hand between threads. Each one reads or writes a single member through read_locked or
 * write_locked. The capture-session setter is the exception: it locks mutex_ itself and also
 * resets the configuration count. Getters return shared pointers by value, so a caller keeps the
 * object alive even if another thread replaces the member straight afterwards.
 */
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

// The recording session is what the intake path appends frames to; with none, frames are only
// stored as the last frame.
std::shared_ptr<CaptureEngineSession> CaptureEngine::recording_session() const {
  return read_locked(recording_session_);
}
void CaptureEngine::set_recording_session(std::shared_ptr<CaptureEngineSession> session) {
  write_locked(recording_session_, std::move(session));
}
// This holds the media-clock time of the last video append, which the intake path sets and uses to
// space appends at least 4 ms apart.
double CaptureEngine::last_video_frame_time_interval() const {
  return read_locked(last_video_frame_time_interval_);
}
void CaptureEngine::set_last_video_frame_time_interval(double seconds) {
  write_locked(last_video_frame_time_interval_, seconds);
}
// This is read on every recorded frame to decide whether the image buffer is locked and handed to
// the delegate for custom rendering.
bool CaptureEngine::video_custom_context_rendering_enabled() const {
  return read_locked(video_custom_context_rendering_enabled_);
}
void CaptureEngine::set_video_custom_context_rendering_enabled(bool enabled) {
  write_locked(video_custom_context_rendering_enabled_, enabled);
}
// The custom-context buffer is passed to each video append. The intake path clears it when the
// frame's image buffer cannot be locked.
std::shared_ptr<plat::gfx::PixelBuffer> CaptureEngine::session_video_custom_context_image_buffer()
    const {
  return read_locked(session_video_custom_context_image_buffer_);
}
void CaptureEngine::set_session_video_custom_context_image_buffer(
    std::shared_ptr<plat::gfx::PixelBuffer> buffer) {
  write_locked(session_video_custom_context_image_buffer_, std::move(buffer));
}
plat::capture::SessionPtr CaptureEngine::capture_session() const {
  return read_locked(capture_session_);
}
void CaptureEngine::set_capture_session(plat::capture::SessionPtr session) {
  {
    // Only the session pointer is written under mutex_. The configuration count is reset after the
    // lock is released.
    std::lock_guard lock(mutex_);
    capture_session_ = std::move(session);
  }
  // A new capture session starts outside any configuration bracket.
  session_configuration_count_ = 0;
}
// The video input is set by add_input for a device with video and cleared by remove_inputs.
std::shared_ptr<plat::capture::DeviceInput> CaptureEngine::video_input() const {
  return read_locked(video_input_);
}
void CaptureEngine::set_video_input(std::shared_ptr<plat::capture::DeviceInput> input) {
  write_locked(video_input_, std::move(input));
}
// The audio input is set by add_input for any device without video and cleared by remove_inputs.
std::shared_ptr<plat::capture::DeviceInput> CaptureEngine::audio_input() const {
  return read_locked(audio_input_);
}
void CaptureEngine::set_audio_input(std::shared_ptr<plat::capture::DeviceInput> input) {
  write_locked(audio_input_, std::move(input));
}
std::shared_ptr<plat::capture::VideoDataOutput> CaptureEngine::video_output() const {
  return read_locked(video_output_);
}
void CaptureEngine::set_video_output(std::shared_ptr<plat::capture::VideoDataOutput> output) {
  write_locked(video_output_, std::move(output));
}
std::shared_ptr<plat::capture::AudioDataOutput> CaptureEngine::audio_output() const {
  return read_locked(audio_output_);
}
void CaptureEngine::set_audio_output(std::shared_ptr<plat::capture::AudioDataOutput> output) {
  write_locked(audio_output_, std::move(output));
}
std::shared_ptr<plat::capture::MovieFileOutput> CaptureEngine::movie_file_output() const {
  return read_locked(movie_file_output_);
}
std::shared_ptr<plat::capture::PhotoOutput> CaptureEngine::photo_output() const {
  return read_locked(photo_output_);
}
void CaptureEngine::set_photo_output(std::shared_ptr<plat::capture::PhotoOutput> output) {
  write_locked(photo_output_, std::move(output));
}
std::shared_ptr<plat::capture::MetadataOutput> CaptureEngine::metadata_output() const {
  return read_locked(metadata_output_);
}
void CaptureEngine::set_metadata_output(std::shared_ptr<plat::capture::MetadataOutput> output) {
  write_locked(metadata_output_, std::move(output));
}
// The current device is replaced only after configure_video_device has switched the session's
// video input successfully.
plat::capture::DevicePtr CaptureEngine::current_device() const { return read_locked(current_device_); }
void CaptureEngine::set_current_device(plat::capture::DevicePtr device) {
  write_locked(current_device_, std::move(device));
}
// A requested device is tried ahead of the primary camera and cleared only after it becomes
// current.
plat::capture::DevicePtr CaptureEngine::requested_device() const {
  return read_locked(requested_device_);
}
void CaptureEngine::set_requested_device(plat::capture::DevicePtr device) {
  write_locked(requested_device_, std::move(device));
}
// Each video frame is stored here after the raw-frame delegate has seen it, whether or not
// recording is on.
plat::media::SampleBufferRef CaptureEngine::last_video_frame() const {
  return read_locked(last_video_frame_);
}
void CaptureEngine::set_last_video_frame(plat::media::SampleBufferRef frame) {
  write_locked(last_video_frame_, std::move(frame));
}
// The last audio buffer is stored here and may be offered to the recording session again from the
// video path.
plat::media::SampleBufferRef CaptureEngine::last_audio_frame() const {
  return read_locked(last_audio_frame_);
}
void CaptureEngine::set_last_audio_frame(plat::media::SampleBufferRef frame) {
  write_locked(last_audio_frame_, std::move(frame));
}
bool CaptureEngine::ar_running() const { return read_locked(ar_running_); }
std::shared_ptr<plat::gfx::PixelBuffer> CaptureEngine::last_ar_frame() const {
  return read_locked(last_ar_frame_);
}

}  // namespace molk_zuzo
