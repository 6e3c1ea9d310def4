// Device observation: changes of the video device and of the photo output's flash scene become
// delegate notices on the main queue; focus and exposure settling switch subject-area
// monitoring back on.

#include <plat/capture/device.h>
#include <plat/log/log.h>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

using plat::capture::Adjustment;
using plat::capture::ExposureMode;
using plat::capture::FocusMode;
using DeviceDelegate = CaptureEngineDeviceDelegate;
using FlashDelegate = CaptureEngineFlashAndTorchDelegate;

namespace {

// Switches subject-area monitoring on under the device's lock; `failure_line` when it fails.
void resume_subject_area_monitoring(plat::capture::Device& device, const char* failure_line) {
  // When the lock fails, only the line is logged and monitoring stays as it was.
  if (!device.lock_for_configuration()) {
    plat::log::print(failure_line);
    return;
  }
  device.set_subject_area_monitoring(true);
  device.unlock_for_configuration();
}

}  // namespace

// Must run on the session queue. Every observation goes into observers_ and captures only weak
// pointers, so it keeps neither the engine nor the device alive. A handler does nothing once
// either is gone.
void CaptureEngine::add_capture_device_observers(const plat::capture::DevicePtr& device) {
  require_session_queue("add_capture_device_observers");
  const std::weak_ptr<CaptureEngine> weak_engine = weak_from_this();
  const std::weak_ptr<plat::capture::Device> weak_device = device;

  // The adjusting flags: the handler reads the device's flag as it is now, not the new value.
  // The settle handling gets the observed device: a handler still running after a camera switch
  // must not act on the new camera.
  const auto watch_adjusting = [&](Adjustment adjustment, void (CaptureEngine::*started)(),
                                   void (CaptureEngine::*ended)(plat::capture::Device&)) {
    observers_.push_back(
        device->adjusting(adjustment)
            .observe([weak_engine, weak_device, adjustment, started, ended](const bool&) {
              const auto engine = weak_engine.lock();
              const auto observed = weak_device.lock();
              if (!engine || !observed) return;
              if (observed->adjusting(adjustment).get()) {
                ((*engine).*started)();
              } else {
                ((*engine).*ended)(*observed);
              }
            }));
  };
  // A main-queue notice for each change, while the engine exists.
  const auto notify_each_change = [&](auto& property, auto notice) {
    // The notice receives the engine and is called only while the engine still exists.
    observers_.push_back(property.observe([weak_engine, notice](const auto&) {
      if (const auto engine = weak_engine.lock()) notice(*engine);
    }));
  };
  const auto availability_changed = [](CaptureEngine& engine) {
    engine.send_on_main(&CaptureEngine::flash_delegate,
                        &FlashDelegate::flash_and_torch_availability_changed);
  };
  const auto silent = [](CaptureEngine&) {};

  watch_adjusting(Adjustment::focus, &CaptureEngine::focus_started, &CaptureEngine::focus_ended);
  watch_adjusting(Adjustment::exposure, &CaptureEngine::exposure_started,
                  &CaptureEngine::exposure_ended);
  watch_adjusting(Adjustment::white_balance, &CaptureEngine::white_balance_started,
                  &CaptureEngine::white_balance_ended);
  // Flash and torch availability changes send the same availability notice.
  notify_each_change(device->flash_available, availability_changed);
  notify_each_change(device->torch_available, availability_changed);
  notify_each_change(device->torch_active, [](CaptureEngine& engine) {
    engine.send_on_main(&CaptureEngine::flash_delegate, &FlashDelegate::torch_active_changed);
  });
  // Lens moves of the engine's own locked focus bring no notice; those of focusing do.
  notify_each_change(device->lens_position, [weak_device](CaptureEngine& engine) {
    // A device already released, or one in locked focus, sends nothing.
    const auto observed = weak_device.lock();
    if (!observed || observed->focus_mode() == FocusMode::locked) return;
    engine.notify_on_main<CaptureEngineDeviceDelegate>(
        &CaptureEngine::device_delegate,
        [observed](CaptureEngineDeviceDelegate& delegate, CaptureEngine& e) {
          delegate.did_change_lens_position(e, observed->lens_position.get());
        });
  });
  // These five properties are observed with no action.
  notify_each_change(device->exposure_duration, silent);
  notify_each_change(device->iso, silent);
  notify_each_change(device->target_bias, silent);
  notify_each_change(device->target_offset, silent);
  notify_each_change(device->white_balance_gains, silent);
  // The zoom value is read by video_zoom_factor inside the notice, from the current device, so it
  // is the value at delivery time, not necessarily the one that triggered it.
  notify_each_change(device->zoom_factor, [](CaptureEngine& engine) {
    engine.notify_on_main<CaptureEngineVideoDelegate>(
        &CaptureEngine::video_delegate, [](CaptureEngineVideoDelegate& delegate, CaptureEngine& e) {
          delegate.did_update_video_zoom_factor(e, e.video_zoom_factor());
        });
  });
}

// Each observation is invalidated before the list is dropped, so no handler can fire after
// removal.
void CaptureEngine::remove_capture_device_observers() {
  require_session_queue("remove_capture_device_observers");
  for (auto& observation : observers_) observation.invalidate();
  observers_.clear();
}

// With no photo output nothing is observed. A flash scene change calls flash_scene_changed on
// whatever thread the observation reports on.
void CaptureEngine::add_capture_output_observers() {
  require_session_queue("add_capture_output_observers");
  const auto output = photo_output();
  if (!output) return;
  capture_output_observers_.push_back(
      output->is_flash_scene.observe([weak_engine = weak_from_this()](const bool&) {
        if (const auto engine = weak_engine.lock()) engine->flash_scene_changed();
      }));
}

void CaptureEngine::remove_capture_output_observers() {
  require_session_queue("remove_capture_output_observers");
  for (auto& observation : capture_output_observers_) observation.invalidate();
  capture_output_observers_.clear();
}

// The best white-balance mode is worked out again under the device lock and set only if the device
// supports it. The flash-active notice is sent in every case, even when there is no mismatch or
// the lock fails.
void CaptureEngine::flash_scene_changed() {
  const auto device = current_device();
  if (!device) return;
  if (white_balance_mode_best_for_exposure_mode(device->exposure_mode()) !=
      device->white_balance_mode()) {
    if (device->lock_for_configuration()) {
      const auto best = white_balance_mode_best_for_exposure_mode(device->exposure_mode());
      if (device->supports_white_balance_mode(best)) device->set_white_balance_mode(best);
      device->unlock_for_configuration();
    } else {
      plat::log::print(
          "CaptureEngine, failed to lock device for white balance exposure configuration");
    }
  }
  send_on_main(&CaptureEngine::flash_delegate, &FlashDelegate::flash_active_changed);
}

// Start notices carry no device, so they are sent without the current-device check that the end
// handlers make.
void CaptureEngine::focus_started() {
  send_on_main(&CaptureEngine::device_delegate, &DeviceDelegate::will_start_focus);
}

// Compares addresses only; false when there is no current device.
bool CaptureEngine::is_current_device(const plat::capture::Device& device) const {
  return current_device().get() == &device;
}

// Ignored for a device that is no longer current, or one that started focusing again. Monitoring
// resumes only in auto or continuous auto focus. did_stop_focus is sent even when the lock fails.
void CaptureEngine::focus_ended(plat::capture::Device& observed) {
  if (!is_current_device(observed) || observed.adjusting_focus.get()) return;
  const FocusMode mode = observed.focus_mode();
  if (mode == FocusMode::auto_focus || mode == FocusMode::continuous_auto_focus) {
    resume_subject_area_monitoring(
        observed, "CaptureEngine, focus ending failed to lock device for configuration");
  }
  send_on_main(&CaptureEngine::device_delegate, &DeviceDelegate::did_stop_focus);
}

void CaptureEngine::exposure_started() {
  send_on_main(&CaptureEngine::device_delegate, &DeviceDelegate::will_change_exposure);
}

// Waits until both focus and exposure have settled. When exposure settles while focus is still
// moving, this change sends no did_change_exposure. Monitoring resumes only in continuous auto
// exposure.
void CaptureEngine::exposure_ended(plat::capture::Device& observed) {
  if (!is_current_device(observed) || observed.adjusting_focus.get() ||
      observed.adjusting_exposure.get())
    return;
  if (observed.exposure_mode() == ExposureMode::continuous_auto_exposure) {
    resume_subject_area_monitoring(
        observed, "CaptureEngine, exposure ending failed to lock device for configuration");
  }
  send_on_main(&CaptureEngine::device_delegate, &DeviceDelegate::did_change_exposure);
}

void CaptureEngine::white_balance_started() {
  send_on_main(&CaptureEngine::device_delegate, &DeviceDelegate::will_change_white_balance);
}

// Only the current-device check applies; subject-area monitoring is not touched.
void CaptureEngine::white_balance_ended(plat::capture::Device& observed) {
  if (!is_current_device(observed)) return;
  send_on_main(&CaptureEngine::device_delegate, &DeviceDelegate::did_change_white_balance);
}

}  // namespace molk_zuzo
