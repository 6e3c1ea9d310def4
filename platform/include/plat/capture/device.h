#pragma once
// A capture device: a camera or a microphone of the device registry, with its formats, active
// format and frame durations, capabilities, control modes, and the properties a client observes
// (adjusting flags, lens, exposure, white balance, flash and torch availability, zoom).
//
// Threads: every member may be called from any thread. Changes need the configuration lock
// (`lock_for_configuration`), which never blocks: it is a counter that fails only when a test
// says so (`sim::fail_lock`). A setter called without the lock prints a message naming the
// property and aborts. Observed properties notify on the thread that changed them, and only
// when the value really changed. Devices are made by the registry and shared.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <plat/capture/control_modes.h>
#include <plat/capture/device_spec.h>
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

  // For the session: the active format that a preset asks for, set without the lock.
  void apply_session_format(const Format& format);
  // For the test controls.
  void sim_fail_locks(bool always, int next_count);
  void sim_set_torch_available(bool available);

 private:
  void require_lock(const char* property) const;
  void update_torch_active();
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
};

// Sets an observed property only when the value differs, so an unchanged value sends no notice.
template <typename T>
void set_if_changed(kvo::Property<T>& property, const T& value) {
  if (!(property.get() == value)) property.set(value);
}

}  // namespace plat::capture
