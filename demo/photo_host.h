#pragma once
// The photo mode's host: once the camera's pictures are being judged, takes one photo through
// the controller and writes it, upright, as a JPEG in the output directory; gives up when no
// photo came within `photo_wait_seconds`. The run's closing line:
//   "photo: <path> <width>x<height>"
//
// Threads: as ControllerHost. Verdicts and the photo arrive on the main queue.

#include <memory>
#include <optional>

#include <molk_zuzo/controller/molkekyc_face_detector_delegate.h>

#include "controller_host.h"
#include "verdict_tally.h"

namespace molk_demo {

inline constexpr double photo_wait_seconds = 60;

class PhotoHost final : public ControllerHost, public molk_zuzo::MOLKEKYCFaceDetectorDelegate {
 public:
  explicit PhotoHost(const DemoOptions& options);

  // MOLKEKYCFaceDetectorDelegate.
  void face_detection_result(bool valid, std::optional<plat::gfx::Image> image) override;
  void face_detection_capture_photo(const plat::gfx::Image& image) override;

 private:
  void connect_detector_delegate() override;
  void session_started() override {}
  // Asks for the photo, and ends the run when none came within `photo_wait_seconds`.
  void take_photo();

  VerdictTally tally_{"face"};
  bool photo_asked_ = false;
  bool photo_written_ = false;
};

}  // namespace molk_demo
