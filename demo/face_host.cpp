/*
 * Drives the face mode. Every verdict is tallied, and the first one starts the recording along
 * with a once-a-second timer that watches for a recording that never starts or that stalls.
 * Recording updates stop the recording once the chosen number of seconds is reached. The finished
 * upright file is moved to the output directory, the closing lines are printed, and the run ends
 * with success.
 */
#include "face_host.h"

#include <cstdio>

#include <sys/resource.h>

#include <plat/clock/clock.h>

#include "output_file.h"

namespace molk_demo {
namespace {

// The most memory this process has held resident so far, in megabytes (10^6 bytes).
double peak_resident_megabytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // On Linux ru_maxrss is in kilobytes: 200000 becomes 204.8 MB. A failed call reports 0.
  return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
}

}  // namespace

FaceHost::FaceHost(const DemoOptions& options)
    : ControllerHost(options, molk_zuzo::DetectType::face) {}

// The timer's callback holds a raw this, so the timer is invalidated before the host goes away.
FaceHost::~FaceHost() { stop_watching(); }

void FaceHost::connect_detector_delegate() {
  controller().set_face_detector_delegate(std::static_pointer_cast<FaceHost>(shared_from_this()));
}

void FaceHost::session_started() {}

void FaceHost::run_ending() {
  stop_watching();
  progress_.end_line();
}

void FaceHost::face_detection_result(bool valid, std::optional<plat::gfx::Image>) {
  tally_.record(valid);
  // The clip's writer takes its inputs from frames already seen: recording starts once frames
  // come.
  if (!recording_asked_) start_recording();
}

void FaceHost::start_recording() {
  recording_asked_ = true;
  last_progress_ = plat::clock::media_now();
  controller().start_recording();
  recording_watch_ = plat::dispatch::Timer::schedule(
      1.0, true, [this](plat::dispatch::Timer&) { watch_recording(); });
}

void FaceHost::watch_recording() {
  const double quiet = plat::clock::media_now() - last_progress_;
  // Before any update arrives, the wait is measured from start_recording and lasts up to
  // recording_wait_seconds; once updates flow, a gap of recording_stall_seconds after the last
  // update stops the recording.
  if (!recording_progressed_ && quiet >= recording_wait_seconds) {
    stop_watching();
    finish(demo_error("the recording did not start"));
  } else if (recording_progressed_ && quiet >= recording_stall_seconds) {
    std::printf("no frame recorded for %.0f s: stopping the recording\n", quiet);
    std::fflush(stdout);
    stop_recording();
  }
}

void FaceHost::stop_watching() {
  if (recording_watch_) recording_watch_->invalidate();
}

void FaceHost::stop_recording() {
  stop_watching();
  stop_asked_ = true;
  controller().stop_recording();
}

void FaceHost::camera_did_start_recording() {
  std::printf("recording %d s\n", options().seconds);
  std::fflush(stdout);
}

void FaceHost::camera_did_update(int recording_seconds) {
  recording_progressed_ = true;
  last_progress_ = plat::clock::media_now();
  recorded_seconds_ = recording_seconds;
  // With seconds 4, updates 1 to 3 return here and update 4 stops the recording; stop_asked_ keeps
  // later updates from stopping it again.
  if (stop_asked_ || recording_seconds < options().seconds) return;
  stop_recording();
}

void FaceHost::camera_did_finish_recording() {
  export_started_ = plat::clock::media_now();
  progress_.update(0);
}

void FaceHost::camera_progress_writing_record(float progress) { progress_.update(progress); }

void FaceHost::camera_did_finish_writing(const plat::fs::Url& output_video_url,
                                         std::optional<std::string> face_error) {
  progress_.finish();
  tally_.stop();
  const double export_seconds = plat::clock::media_now() - export_started_;
  // If the move fails, the run ends with that error and no closing lines are printed.
  const auto moved = move_file(output_video_url.path(), output_path("selfie", "mp4"));
  if (!moved) {
    finish(moved.error());
    return;
  }
  std::printf("upright video: %s\n", moved->c_str());
  std::printf("verdict: %s\n", face_error ? face_error->c_str() : "passed");
  // The export rate is recorded seconds per export second: 4 s exported in 2 s prints 2.0x, and a
  // zero export time prints 0.
  std::printf("speed: %.1f frames judged per second; upright export %.1fx real time; peak resident "
              "%.0f MB\n",
              tally_.judged_per_second(),
              export_seconds > 0 ? recorded_seconds_ / export_seconds : 0.0,
              peak_resident_megabytes());
  std::fflush(stdout);
  finish({});
}

}  // namespace molk_demo
