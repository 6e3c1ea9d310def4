/*
 * Runs the photo mode on top of ControllerHost. The first face verdict asks for one photo and sets
 * a main-queue deadline. The first captured photo is encoded as a JPEG, written through
 * write_output, and ends the run. The two flags make each of these steps happen once.
 */
#include "photo_host.h"

#include <cstdio>

#include <plat/dispatch/queue.h>
#include <plat/imageio/jpeg.h>

namespace molk_demo {

namespace {

constexpr double photo_jpeg_quality = 0.9;

}  // namespace

PhotoHost::PhotoHost(const DemoOptions& options)
    : ControllerHost(options, molk_zuzo::DetectType::face) {}

void PhotoHost::connect_detector_delegate() {
  // shared_from_this yields the ControllerHost base, so the pointer is cast down to hand this
  // PhotoHost itself to the controller as its delegate.
  controller().set_face_detector_delegate(std::static_pointer_cast<PhotoHost>(shared_from_this()));
}

void PhotoHost::face_detection_result(bool valid, std::optional<plat::gfx::Image>) {
  tally_.record(valid);
  // The photo is made from the latest camera frame: it is asked for once frames come.
  if (!photo_asked_) take_photo();
}

void PhotoHost::take_photo() {
  photo_asked_ = true;
  std::printf("taking a photo\n");
  std::fflush(stdout);
  controller().take_photo();
  plat::dispatch::Queue::main()->async_after(
      photo_wait_seconds, [weak = std::weak_ptr<ControllerHost>(shared_from_this()), this] {
        // The weak pointer keeps the deadline from acting on a host that is already gone. A photo
        // written in time turns the deadline into nothing.
        if (auto alive = weak.lock(); alive && !photo_written_) {
          finish(demo_error("no photo came from the camera"));
        }
      });
}

void PhotoHost::face_detection_capture_photo(const plat::gfx::Image& image) {
  // Only the first captured photo is written; any later capture returns here.
  if (photo_written_) return;
  photo_written_ = true;
  tally_.stop();
  auto path = write_output("photo", "jpg", plat::imageio::jpeg_data(image, photo_jpeg_quality));
  if (!path) {
    finish(path.error());
    return;
  }
  const auto size = image.size();
  std::printf("photo: %s %dx%d\n", path->c_str(), static_cast<int>(size.width),
              static_cast<int>(size.height));
  std::fflush(stdout);
  finish({});
}

}  // namespace molk_demo
