#pragma once
// A capture device: a camera or a microphone of the device registry, with its formats, active
// format and frame durations, capabilities, control modes, and the properties a client observes
// (adjusting flags, lens, exposure, white balance, flash and torch availability, zoom).
//
// Threads: every member may be called from any thread. Changes need the configuration lock
// (`lock_for_configuration`), which never blocks: it is a counter that fails only when a test
// says so (`sim::fail_lock`), so a client may lock the device from inside an observation
// callback. A setter called without the lock prints a message naming the property and aborts.
// Observed properties notify on the thread that changed them, and only when the value really
// changed: a client setter notifies on its caller's thread.
//
// Dynamics: like a camera, the device adjusts on its own serial queue (`queue()`). A focus
// request (a focus point while focusing automatically, or a switch to an automatic focus mode)
// sets `adjusting_focus`, moves the lens in three steps and clears the flag after the focus
// settle time; exposure (the target offset moves to 0) and white balance (the gains move to a
// 5000 K neutral scene) go the same way. A new request restarts the run; locking the mode ends
// it. Those changes, and their notices, come on the device queue, paced on the media clock
// (virtual time in tests). Devices are made by the registry and shared.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <plat/capture/control_modes.h>
#include <plat/capture/device_spec.h>
#include <plat/dispatch/queue.h>
#include <plat/geo/point.h>
#include <plat/kvo/property.h>
#include <plat/media/time.h>

namespace plat::capture {

class Device;
using DevicePtr = std::shared_ptr<Device>;

class Device : public std::enable_shared_from_this<Device> {
 public:
  static DevicePtr make(DeviceSpec spec);
  explicit Device(DeviceSpec spec);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const DeviceSpec& spec() const { return spec_; }
  const std::string& unique_id() const { return spec_.unique_id; }
  const std::string& name() const { return spec_.name; }
  const DeviceType& type() const { return spec_.type; }
  Position position() const { return spec_.position; }
  bool has_media_type(media::MediaType media) const { return spec_.media == media; }

  // False (and not locked) when a test makes it fail.
  bool lock_for_configuration();
  void unlock_for_configuration();
  bool is_locked_for_configuration() const;

  const std::vector<Format>& formats() const { return spec_.formats; }
  // The first format at first; none for a microphone.
  std::optional<Format> active_format() const;
  void set_active_format(const Format& format);
  // 1 / 30 s at first.
  media::Time active_min_frame_duration() const;
  void set_active_min_frame_duration(media::Time duration);
  media::Time active_max_frame_duration() const;
  void set_active_max_frame_duration(media::Time duration);

  bool supports_focus_mode(FocusMode mode) const;
  bool supports_exposure_mode(ExposureMode mode) const;
  bool supports_white_balance_mode(WhiteBalanceMode mode) const;
  bool supports_focus_point() const { return spec_.capabilities.focus_point; }
  bool supports_exposure_point() const { return spec_.capabilities.exposure_point; }
  bool supports_smooth_auto_focus() const { return spec_.capabilities.smooth_auto_focus; }
  bool supports_low_light_boost() const { return spec_.capabilities.low_light_boost; }
  bool has_flash() const { return spec_.capabilities.flash; }
  bool has_torch() const { return spec_.capabilities.torch; }
  bool supports_torch_mode(TorchMode mode) const;
  float min_target_bias() const { return spec_.min_target_bias; }
  float max_target_bias() const { return spec_.max_target_bias; }
  float max_white_balance_gain() const { return spec_.max_white_balance_gain; }

  FocusMode focus_mode() const;
  void set_focus_mode(FocusMode mode);
  ExposureMode exposure_mode() const;
  void set_exposure_mode(ExposureMode mode);
  WhiteBalanceMode white_balance_mode() const;
  void set_white_balance_mode(WhiteBalanceMode mode);
  TorchMode torch_mode() const;
  // The torch is active while on and available.
  void set_torch_mode(TorchMode mode);
  bool smooth_auto_focus() const;
  void set_smooth_auto_focus(bool enabled);
  bool subject_area_monitoring() const;
  void set_subject_area_monitoring(bool enabled);
  bool auto_low_light_boost() const;
  void set_auto_low_light_boost(bool enabled);
  geo::Point focus_point() const;
  void set_focus_point(geo::Point point);
  geo::Point exposure_point() const;
  void set_exposure_point(geo::Point point);
  // 1 up to the active format's maximum.
  void set_zoom_factor(double factor);
  // Focus mode locked with the lens at `position`, clamped to 0...1.
  void lock_focus_at(float position);
  // Exposure mode custom with this duration and ISO; none keeps the current value.
  void set_custom_exposure(std::optional<media::Time> duration, std::optional<float> iso);
  void set_target_bias(float bias);
  // White balance mode locked with these gains.
  void lock_white_balance(WhiteBalanceGains gains);

  // The white-balance model, the same both ways: red = 1 + (8000 - T) / 5000,
  // blue = 1 + (T - 3000) / 5000, green = 1 + (tint + 150) / 300.
  WhiteBalanceGains gains_for(TemperatureTint white_point) const;
  TemperatureTint temperature_and_tint(WhiteBalanceGains gains) const;

  // The device's own queue, on which its adjustments run and notify.
  const dispatch::QueueRef& queue() const { return queue_; }

  // Observed properties; read them any time, change them through the setters above or the
  // test controls.
  kvo::Property<bool> adjusting_focus{false};
  kvo::Property<float> lens_position{0.5f};
  kvo::Property<bool> adjusting_exposure{false};
  kvo::Property<media::Time> exposure_duration{media::Time::make(1, 60)};
  kvo::Property<float> iso{100};
  kvo::Property<float> target_bias{0};
  kvo::Property<float> target_offset{0};
  kvo::Property<bool> adjusting_white_balance{false};
  kvo::Property<WhiteBalanceGains> white_balance_gains{WhiteBalanceGains{1.5f, 1.5f, 1.5f}};
  kvo::Property<bool> flash_available;
  kvo::Property<bool> torch_available;
  kvo::Property<bool> torch_active{false};
  kvo::Property<double> zoom_factor{1.0};
  // The adjusting flag of `adjustment`.
  kvo::Property<bool>& adjusting(Adjustment adjustment);

  // For the session: the active format that a preset asks for, set without the lock.
  void apply_session_format(const Format& format);
  // For the test controls.
  void sim_fail_locks(bool always, int next_count);
  void sim_set_torch_available(bool available);
  void sim_set_settle_time(Adjustment adjustment, double seconds);

 private:
  void require_lock(const char* property) const;
  void update_torch_active();
  // Dynamics (device_dynamics.cpp): a request restarts the run of `adjustment` on the device
  // queue; a stop ends it there.
  void request_adjustment(Adjustment adjustment);
  void stop_adjustment(Adjustment adjustment);
  void run_step(Adjustment adjustment, uint64_t run, int step);
  bool is_current_run(Adjustment adjustment, uint64_t run) const;
  void move_towards_target(Adjustment adjustment, int step);
  template <typename T>
  T read(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  // REQUIRES: the configuration lock (checked, naming `property`).
  template <typename T>
  void change(const char* property, T& field, T value) {
    require_lock(property);
    std::lock_guard lock(mutex_);
    field = value;
  }

  const DeviceSpec spec_;
  mutable std::mutex mutex_;
  int lock_count_ = 0;
  bool fail_locks_ = false;
  int fail_next_locks_ = 0;
  std::optional<Format> active_format_;
  media::Time active_min_frame_duration_ = media::Time::make(1, 30);
  media::Time active_max_frame_duration_ = media::Time::make(1, 30);
  FocusMode focus_mode_ = FocusMode::continuous_auto_focus;
  ExposureMode exposure_mode_ = ExposureMode::continuous_auto_exposure;
  WhiteBalanceMode white_balance_mode_ = WhiteBalanceMode::continuous_auto_white_balance;
  TorchMode torch_mode_ = TorchMode::off;
  bool smooth_auto_focus_ = false;
  bool subject_area_monitoring_ = false;
  bool auto_low_light_boost_ = false;
  geo::Point focus_point_{0.5, 0.5};
  geo::Point exposure_point_{0.5, 0.5};
  // Per adjustment: the number of the latest run and the settle time in seconds.
  std::array<uint64_t, 3> runs_{};
  std::array<double, 3> settle_seconds_{};
  // Per adjustment: the value the running adjustment started from.
  float lens_start_ = 0;
  float offset_start_ = 0;
  WhiteBalanceGains gains_start_;
  const dispatch::QueueRef queue_;
};

// Sets an observed property only when the value differs, so an unchanged value sends no notice.
template <typename T>
void set_if_changed(kvo::Property<T>& property, const T& value) {
  if (!(property.get() == value)) property.set(value);
}

}  // namespace plat::capture
