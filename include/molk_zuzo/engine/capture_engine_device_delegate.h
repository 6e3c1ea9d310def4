#pragma once
// Device notices of the camera engine: position, format, clean aperture, lens, focus, exposure
// and white balance. Held weakly by the engine.
//
// Queues: queued on the main queue, except `did_change_clean_aperture` (and the subject-area
// notice's requirement), which come on the thread that posted the platform notice;
// `did_change_device_orientation` is never sent.

#include <plat/capture/format.h>
#include <plat/capture/preview_layer.h>
#include <plat/geo/rect.h>

namespace molk_zuzo {

class CaptureEngine;

class CaptureEngineDeviceDelegate {
 public:
  virtual ~CaptureEngineDeviceDelegate() = default;
  virtual void device_position_will_change(CaptureEngine& engine) = 0;
  virtual void device_position_did_change(CaptureEngine& engine) = 0;
  virtual void did_change_device_orientation(CaptureEngine& engine,
                                             plat::capture::VideoOrientation orientation) = 0;
  virtual void did_change_device_format(CaptureEngine& engine,
                                        const plat::capture::Format& format) = 0;
  virtual void did_change_clean_aperture(CaptureEngine& engine, plat::geo::Rect clean_aperture) = 0;
  virtual void did_change_lens_position(CaptureEngine& engine, float lens_position) = 0;
  virtual void will_start_focus(CaptureEngine& engine) = 0;
  virtual void did_stop_focus(CaptureEngine& engine) = 0;
  virtual void will_change_exposure(CaptureEngine& engine) = 0;
  virtual void did_change_exposure(CaptureEngine& engine) = 0;
  virtual void will_change_white_balance(CaptureEngine& engine) = 0;
  virtual void did_change_white_balance(CaptureEngine& engine) = 0;
};

}  // namespace molk_zuzo
