#pragma once
// A device, flash-and-torch and video delegate that records the device notices it gets, in
// order, with whether each came on the main thread. The frame and clip notices, and the clean
// aperture (which comes on the thread that posted the port's format notice), are ignored.
// Notices arrive on any thread; the readers may be called from any thread.

#include <mutex>
#include <string>
#include <vector>

#include <plat/dispatch/main_loop.h>

#include <molk_zuzo/engine/capture_engine_flash_and_torch_delegate.h>
#include <molk_zuzo/testing/quiet_engine_delegates.h>

namespace molk_zuzo {

class DeviceNoticeRecorder : public testing::QuietDeviceDelegate,
                             public CaptureEngineFlashAndTorchDelegate,
                             public testing::QuietVideoDelegate {
 public:
  std::vector<std::string> notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  size_t count() const { return notices().size(); }
  bool all_on_main() const {
    std::lock_guard lock(mutex_);
    return all_on_main_;
  }

  // Device notices.
  void device_position_will_change(CaptureEngine&) override { record("position will change"); }
  void device_position_did_change(CaptureEngine&) override { record("position did change"); }
  void did_change_device_orientation(CaptureEngine&, plat::capture::VideoOrientation) override {
    record("orientation");
  }
  void did_change_device_format(CaptureEngine&, const plat::capture::Format&) override {
    record("format");
  }
  void did_change_lens_position(CaptureEngine&, float lens_position) override {
    record("lens " + std::to_string(lens_position).substr(0, 4));
  }
  void will_start_focus(CaptureEngine&) override { record("will start focus"); }
  void did_stop_focus(CaptureEngine&) override { record("did stop focus"); }
  void will_change_exposure(CaptureEngine&) override { record("will change exposure"); }
  void did_change_exposure(CaptureEngine&) override { record("did change exposure"); }
  void will_change_white_balance(CaptureEngine&) override { record("will change white balance"); }
  void did_change_white_balance(CaptureEngine&) override { record("did change white balance"); }

  // Flash and torch notices.
  void did_change_flash_mode(CaptureEngine&) override { record("flash mode"); }
  void did_change_torch_mode(CaptureEngine&) override { record("torch mode"); }
  void flash_active_changed(CaptureEngine&) override { record("flash active"); }
  void torch_active_changed(CaptureEngine&) override { record("torch active"); }
  void flash_and_torch_availability_changed(CaptureEngine&) override { record("availability"); }

  // Video notices: only the zoom counts here.
  void did_update_video_zoom_factor(CaptureEngine&, float zoom_factor) override {
    record("zoom " + std::to_string(zoom_factor).substr(0, 4));
  }

 private:
  void record(std::string notice) {
    std::lock_guard lock(mutex_);
    notices_.push_back(std::move(notice));
    all_on_main_ = all_on_main_ && plat::dispatch::is_main_thread();
  }

  mutable std::mutex mutex_;
  std::vector<std::string> notices_;
  bool all_on_main_ = true;
};

}  // namespace molk_zuzo
