#pragma once
// The face mode's host: prints the verdicts a line a second, records for the chosen number of
// seconds once the camera runs, shows the upright export's progress and moves the finished
// upright MP4 to the output directory. A recording that stalls is stopped early, with the line
// "no frame recorded for <n> s: stopping the recording". The run's closing lines:
//   "upright video: <path>"
//   "verdict: passed" or "verdict: <the face error's text>"
//   "speed: <n> frames judged per second; upright export <m>x real time; peak resident <r> MB"
//
// Threads: as ControllerHost. Verdicts, progress and the finished video arrive on the main
// queue.

#include <memory>
#include <optional>

#include <plat/dispatch/timer.h>

#include <molk_zuzo/controller/molkekyc_face_detector_delegate.h>

#include "controller_host.h"
#include "progress_display.h"
#include "verdict_tally.h"

namespace molk_demo {

inline constexpr double recording_wait_seconds = 60;
// A recording that wrote no frame for this long (a full disk, a camera that stopped giving
// pictures) is stopped, so that the library says what went wrong.
inline constexpr double recording_stall_seconds = 10;

class FaceHost final : public ControllerHost, public molk_zuzo::MOLKEKYCFaceDetectorDelegate {
 public:
  explicit FaceHost(const DemoOptions& options);
  ~FaceHost() override;

  // MOLKEKYCFaceDetectorDelegate.
  void face_detection_result(bool valid, std::optional<plat::gfx::Image> image) override;
  void face_detection_capture_photo(const plat::gfx::Image&) override {}

  // MOLKEKYCCameraDelegate: the recording's notices.
  void camera_did_start_recording() override;
  void camera_did_update(int recording_seconds) override;
  void camera_did_finish_recording() override;
  void camera_progress_writing_record(float progress) override;
  void camera_did_finish_writing(const plat::fs::Url& output_video_url,
                                 std::optional<std::string> face_error) override;

 private:
  void connect_detector_delegate() override;
  void session_started() override;
  void run_ending() override;
  // Asks for the clip, and watches it once a second until the stop is asked.
  void start_recording();
  // Ends the run when no recorded frame came within `recording_wait_seconds`; stops a recording
  // that wrote no frame for `recording_stall_seconds`.
  void watch_recording();
  void stop_watching();
  void stop_recording();

  VerdictTally tally_{"face"};
  ProgressDisplay progress_{stdout};
  bool recording_asked_ = false;
  bool recording_progressed_ = false;
  bool stop_asked_ = false;
  double last_progress_ = 0;
  std::shared_ptr<plat::dispatch::Timer> recording_watch_;
  int recorded_seconds_ = 0;
  double export_started_ = 0;
};

}  // namespace molk_demo
