/*
 * Builds the host that every demo mode shares, and ends its run. The constructor makes a
 * phone-sized screen that holds the controller's preview and a bordered guide frame, and sets up
 * the controller for the mode. run registers the interruption handler, connects the delegates,
 * starts the session and turns the main loop until an outcome is set. finish posts each outcome to
 * the main queue, and only the first one is kept there. After the loop the session is stopped, and
 * if the camera had started, the main loop turns until it reports stopping or 60 seconds pass.
 */
#include "controller_host.h"

#include <cstdio>
#include <ctime>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>

#include "interruption.h"
#include "main_loop_turns.h"
#include "output_file.h"

namespace molk_demo {

namespace {

using plat::geo::Rect;

// How long a stopping camera may take to say it stopped.
constexpr double stop_wait_seconds = 60;

// A phone screen in points, portrait; the preview fills it.
const Rect screen_frame{{0, 0}, {360, 640}};

// Where the host asks the user to hold the face, or the card.
Rect guide_frame(molk_zuzo::DetectType mode) {
  // Both frames are centred across the 360-point width (20+320+20 and 68+224+68); the card frame
  // is 224 by 150, about 1.5 to 1, spanning y 256 to 406 of 640.
  return mode == molk_zuzo::DetectType::face ? Rect{{20, 80}, {320, 480}}
                                             : Rect{{68, 256}, {224, 150}};
}

// Any status other than restricted is reported as denied.
std::string status_text(plat::capture::AuthStatus status) {
  return status == plat::capture::AuthStatus::restricted ? "restricted" : "denied";
}

}  // namespace

plat::base::Error demo_error(std::string text) {
  return plat::base::Error("molk_demo", plat::base::code::invalid_state, std::move(text));
}

ControllerHost::ControllerHost(const DemoOptions& options, molk_zuzo::DetectType mode)
    : options_(options), mode_(mode) {
  screen_ = plat::ui::View::make(screen_frame);
  controller_ = molk_zuzo::MOLKEKYC::make(screen_frame, guide_frame(mode));
  screen_->add_subview(controller_->camera_preview());
  // The host's own guide frame over the preview.
  auto guide = plat::ui::View::make(guide_frame(mode));
  guide->layer()->set_border_width(3);
  guide->layer()->set_border_color(plat::gfx::Color::white());
  guide->layer()->set_corner_radius(12);
  screen_->add_subview(guide);

  controller_->set_is_type(mode);
  controller_->set_camera_position(mode == molk_zuzo::DetectType::face
                                       ? plat::capture::Position::front
                                       : plat::capture::Position::back);
  // Only the face mode takes microphone input.
  controller_->set_with_microphone_input(options_.mode == Mode::face);
  // The controller's debug drawing is turned on only when the screen is being snapshotted, so the
  // snapshots show it.
  if (options_.snapshot_directory) {
    controller_->set_show_debug(true);
    snapshots_ = std::make_unique<ScreenSnapshots>(screen_, *options_.snapshot_directory);
  }
}

ControllerHost::~ControllerHost() = default;

plat::base::Status ControllerHost::run() {
  // A weak pointer, so the stored handler does not keep the host alive; once the host is gone, an
  // interrupt does nothing here.
  on_interruption([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->finish(demo_error("interrupted"));
  });
  controller_->set_camera_delegate(weak_from_this());
  connect_detector_delegate();
  controller_->start_session(plat::capture::Preset::hd1280x720());
  // The loop ends once an outcome is set; on each turn a snapshot is written if one is due.
  run_main_loop([this] { return outcome_.has_value(); },
                [this] {
                  if (snapshots_) snapshots_->write_if_due();
                });
  controller_->stop_session();
  // A running camera is let go before the controller is: the session stops on the engine's
  // queue and says so on the main queue.
  if (started_ && !stopped_) {
    plat::dispatch::MainLoop::run_until([this] { return stopped_; }, stop_wait_seconds);
  }
  // A snapshot write error replaces only a successful outcome; a failed run keeps its own error.
  if (outcome_->ok() && snapshots_ && snapshots_->error()) return *snapshots_->error();
  return *outcome_;
}

void ControllerHost::camera_permission_camera_denied(plat::capture::AuthStatus status) {
  finish(demo_error("camera access " + status_text(status)));
}

void ControllerHost::camera_permission_microphone_denied(plat::capture::AuthStatus status) {
  finish(demo_error("microphone access " + status_text(status)));
}

void ControllerHost::camera_did_start() {
  started_ = true;
  std::printf("camera started\n");
  std::fflush(stdout);
  session_started();
}

void ControllerHost::camera_did_fail() { finish(demo_error("the camera could not start")); }

void ControllerHost::camera_did_stop() {
  stopped_ = true;
  finish(demo_error("the camera stopped"));
}

void ControllerHost::camera_did_fail_recording(const molk_zuzo::RecordingError& error) {
  std::string text = "the recording could not be saved: " + error.description();
  if (error.underlying()) text += " (" + error.underlying()->description + ")";
  finish(demo_error(std::move(text)));
}

// Capturing shared_from_this keeps the host alive until the posted call runs, so the host must be
// owned by a shared_ptr, as the mode hosts are.
void ControllerHost::finish(plat::base::Status outcome) {
  plat::dispatch::Queue::main()->async(
      [self = shared_from_this(), outcome = std::move(outcome)]() mutable {
        self->finish_on_main(std::move(outcome));
      });
}

void ControllerHost::finish_on_main(plat::base::Status outcome) {
  // The first outcome wins: after a successful finish, the camera_did_stop caused by stop_session
  // posts an error that is dropped here.
  if (outcome_) return;
  outcome_ = std::move(outcome);
  // The mode's run_ending runs before the last snapshot is taken, so the snapshot shows the ended
  // state.
  run_ending();
  if (snapshots_) snapshots_->write_last();
}

plat::base::Result<std::string> ControllerHost::write_output(
    const std::string& stem, const std::string& extension,
    const plat::base::Result<plat::base::Data>& encoded) const {
  // An encoding error is returned unchanged and nothing is written.
  if (!encoded) return encoded.error();
  return write_new_file(output_path(stem, extension), *encoded);
}

std::string ControllerHost::output_path(const std::string& stem,
                                        const std::string& extension) const {
  // The stamp has one-second resolution; for example, stem selfie and extension mp4 give
  // <output>/selfie-YYYYMMDD-HHMMSS.mp4, and its 15 characters plus the terminator fit in 32.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return options_.output_directory + "/" + stem + "-" + stamp + "." + extension;
}

}  // namespace molk_demo
