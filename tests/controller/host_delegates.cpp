/*
 * Implements the recording host: each delegate override packs its name and arguments into a
 * HostCall and passes it to record, which notes the calling thread and appends under the mutex.
 * The readers all start from calls(), a copy taken under the lock, so tests can filter and count
 * while the controller keeps calling from other threads.
 */
#include "host_delegates.h"

#include <plat/dispatch/main_loop.h>

namespace molk_zuzo::testing {

// The same shared host is registered for all three roles, so one list keeps camera, face and card
// calls in their relative order.
std::shared_ptr<Host> Host::attached_to(MOLKEKYC& controller) {
  auto host = std::make_shared<Host>();
  controller.set_camera_delegate(host);
  controller.set_face_detector_delegate(host);
  controller.set_id_card_detector_delegate(host);
  return host;
}

void Host::record(HostCall call) {
  // The thread is checked before locking, on the thread that made the delegate call, which is what
  // on_main reports.
  call.on_main = plat::dispatch::is_main_thread();
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<HostCall> Host::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy so the caller holds no lock while it looks through the list.
  return calls_;
}

std::vector<HostCall> Host::calls_named(const std::string& name) const {
  std::vector<HostCall> named;
  // Iterates a snapshot, so calls recorded meanwhile are not seen and do not disturb the loop.
  for (auto& call : calls())
    if (call.name == name) named.push_back(call);
  return named;
}

std::vector<std::string> Host::names() const {
  std::vector<std::string> names;
  for (const auto& call : calls()) names.push_back(call.name);
  return names;
}

// Counts by building the filtered list; zero when the name was never recorded.
size_t Host::count(const std::string& name) const { return calls_named(name).size(); }

void Host::camera_change_position(plat::capture::Position new_posision) {
  // Each override fills only the fields its arguments map to; the others keep HostCall's defaults.
  record({.name = "camera_change_position", .position = new_posision});
}
void Host::camera_permission_camera_denied(plat::capture::AuthStatus status) {
  record({.name = "camera_permission_camera_denied", .status = status});
}
void Host::camera_permission_microphone_denied(plat::capture::AuthStatus status) {
  record({.name = "camera_permission_microphone_denied", .status = status});
}
void Host::camera_did_start() { record({.name = "camera_did_start"}); }
void Host::camera_did_fail() { record({.name = "camera_did_fail"}); }
void Host::camera_did_stop() { record({.name = "camera_did_stop"}); }
void Host::camera_did_start_recording() { record({.name = "camera_did_start_recording"}); }
void Host::camera_did_finish_recording() { record({.name = "camera_did_finish_recording"}); }
void Host::camera_did_fail_recording(const RecordingError& error) {
  record({.name = "camera_did_fail_recording", .recording_error = error});
}
void Host::camera_will_start_writing() { record({.name = "camera_will_start_writing"}); }
void Host::camera_did_finish_writing(const plat::fs::Url& output_video_url,
                                     std::optional<std::string> face_error) {
  // The face error is moved into the record; an empty optional stays empty.
  record({.name = "camera_did_finish_writing", .url = output_video_url, .face_error = std::move(face_error)});
}
void Host::camera_progress_writing_record(float progress) {
  record({.name = "camera_progress_writing_record", .progress = progress});
}
void Host::camera_did_update(int recording_seconds) {
  record({.name = "camera_did_update", .seconds = recording_seconds});
}
void Host::face_detection_result(bool valid, std::optional<plat::gfx::Image> image) {
  record({.name = "face_detection_result", .valid = valid, .image = std::move(image)});
}
void Host::face_detection_capture_photo(const plat::gfx::Image& image) {
  record({.name = "face_detection_capture_photo", .image = image});
}
void Host::id_card_detection_result(bool valid, std::optional<IdCardResult> result) {
  record({.name = "id_card_detection_result", .valid = valid, .card = std::move(result)});
}

}  // namespace molk_zuzo::testing
