/*
 * HostCall is one recorded delegate call: its name plus whichever argument fields that call
 * carries, the rest left at their defaults. Host keeps these records in a mutex-guarded vector and
 * exposes them only through readers that copy it. Tests attach a Host with attached_to, run the
 * controller, then query the list in full or by name.
 */
#pragma once
// A host for controller tests: it implements the three delegate interfaces and records every call
// in order, with whether it came on the main thread.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <molk_zuzo/molkekyc.h>

namespace molk_zuzo::testing {

struct HostCall {
  std::string name = {};  // the requirement, e.g. "camera_did_start"
  // Set by record itself, not by the caller, from the thread the call came on.
  bool on_main = false;
  // Only the two detection results fill this; false otherwise.
  bool valid = false;
  // Filled by both face calls; a face detection result may still leave it empty.
  std::optional<plat::gfx::Image> image = {};
  std::optional<IdCardResult> card = {};
  std::optional<RecordingError> recording_error = {};
  std::optional<plat::fs::Url> url = {};
  std::optional<std::string> face_error = {};
  float progress = 0;
  int seconds = 0;
  plat::capture::Position position = plat::capture::Position::unspecified;
  plat::capture::AuthStatus status = plat::capture::AuthStatus::not_determined;
};

class Host : public MOLKEKYCCameraDelegate,
             public MOLKEKYCFaceDetectorDelegate,
             public MOLKEKYCIdCardDetectorDelegate {
 public:
  // Hands the host to the controller as all three delegates.
  static std::shared_ptr<Host> attached_to(MOLKEKYC& controller);

  // Returns a copy of every record, in the order recorded.
  std::vector<HostCall> calls() const;
  std::vector<HostCall> calls_named(const std::string& name) const;
  // Just the names, for checking the order of calls.
  std::vector<std::string> names() const;
  size_t count(const std::string& name) const;

  void camera_change_position(plat::capture::Position new_posision) override;
  void camera_permission_camera_denied(plat::capture::AuthStatus status) override;
  void camera_permission_microphone_denied(plat::capture::AuthStatus status) override;
  void camera_did_start() override;
  void camera_did_fail() override;
  void camera_did_stop() override;
  void camera_did_start_recording() override;
  void camera_did_finish_recording() override;
  void camera_did_fail_recording(const RecordingError& error) override;
  void camera_will_start_writing() override;
  void camera_did_finish_writing(const plat::fs::Url& output_video_url,
                                 std::optional<std::string> face_error) override;
  void camera_progress_writing_record(float progress) override;
  void camera_did_update(int recording_seconds) override;
  void face_detection_result(bool valid, std::optional<plat::gfx::Image> image) override;
  void face_detection_capture_photo(const plat::gfx::Image& image) override;
  void id_card_detection_result(bool valid, std::optional<IdCardResult> result) override;

 private:
  void record(HostCall call);
  // Mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<HostCall> calls_;
};

}  // namespace molk_zuzo::testing
