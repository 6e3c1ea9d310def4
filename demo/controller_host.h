#pragma once
// What every demo mode shares as the controller's host: the screen (a phone-sized root view
// holding the controller's preview and the host's guide frame), the controller in the chosen
// mode with this object as its camera delegate, the optional screen snapshots, and the end of
// the run: `finish` stops the session and the main loop with the run's outcome.
//
// Threads: made, run and finished on the main thread; `finish` may be called from any thread
// (the permission answers and a failed export arrive on platform threads) and hops to the main
// queue. The camera delegate's calls arrive on the threads the controller states.
// Console lines: "camera started", and "error: ..." is left to the caller of `run`.

#include <memory>
#include <optional>
#include <string>

#include <plat/base/data.h>
#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/gfx/image.h>
#include <plat/ui/view.h>

#include <molk_zuzo/controller/detect_type.h>
#include <molk_zuzo/controller/molkekyc.h>
#include <molk_zuzo/controller/molkekyc_camera_delegate.h>

#include "demo_options.h"
#include "screen_snapshots.h"

namespace molk_demo {

class ControllerHost : public molk_zuzo::MOLKEKYCCameraDelegate,
                       public std::enable_shared_from_this<ControllerHost> {
 public:
  ~ControllerHost() override;
  ControllerHost(const ControllerHost&) = delete;
  ControllerHost& operator=(const ControllerHost&) = delete;

  // Starts the session, turns the main loop until the run finishes, and gives its outcome.
  plat::base::Status run();

  // MOLKEKYCCameraDelegate: the notices every mode treats alike.
  void camera_change_position(plat::capture::Position) override {}
  void camera_permission_camera_denied(plat::capture::AuthStatus status) override;
  void camera_permission_microphone_denied(plat::capture::AuthStatus status) override;
  void camera_did_start() override;
  void camera_did_fail() override;
  void camera_did_stop() override;
  void camera_did_start_recording() override {}
  void camera_did_finish_recording() override {}
  void camera_did_fail_recording(const molk_zuzo::RecordingError& error) override;
  void camera_will_start_writing() override {}
  void camera_did_finish_writing(const plat::fs::Url&, std::optional<std::string>) override {}
  void camera_progress_writing_record(float) override {}
  void camera_did_update(int) override {}

 protected:
  ControllerHost(const DemoOptions& options, molk_zuzo::DetectType mode);
  // Main thread, before the session starts: the mode's result delegate is set.
  virtual void connect_detector_delegate() = 0;
  // Main thread, once the camera runs and the mode's detector exists.
  virtual void session_started() = 0;
  // Main thread, as the run ends with its outcome, before the session stops.
  virtual void run_ending() {}
  // Any thread: ends the run with this outcome; later calls change nothing.
  void finish(plat::base::Status outcome);
  bool finished() const { return outcome_.has_value(); }

  const DemoOptions& options() const { return options_; }
  molk_zuzo::MOLKEKYC& controller() { return *controller_; }
  // "<output>/<stem>-<local time>.<extension>".
  std::string output_path(const std::string& stem, const std::string& extension) const;
  // Writes an encoded result under `output_path`, or its next free name when another run took
  // that (complete or not at all); its path, or the error of the encoding or the write.
  plat::base::Result<std::string> write_output(
      const std::string& stem, const std::string& extension,
      const plat::base::Result<plat::base::Data>& encoded) const;

 private:
  void finish_on_main(plat::base::Status outcome);

  const DemoOptions options_;
  const molk_zuzo::DetectType mode_;
  std::shared_ptr<plat::ui::View> screen_;
  std::shared_ptr<molk_zuzo::MOLKEKYC> controller_;
  std::unique_ptr<ScreenSnapshots> snapshots_;
  std::optional<plat::base::Status> outcome_;
  // Main queue: the camera ran, and it stopped again.
  bool started_ = false;
  bool stopped_ = false;
};

// An error of the demo itself, for the one-line message.
plat::base::Error demo_error(std::string text);

}  // namespace molk_demo
