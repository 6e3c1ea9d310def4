#include <plat/capture/device.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace plat::capture {

namespace {

template <typename T>
bool listed(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

DevicePtr Device::make(DeviceSpec spec) { return std::make_shared<Device>(std::move(spec)); }

Device::Device(DeviceSpec spec)
    : flash_available(spec.capabilities.flash),
      torch_available(spec.capabilities.torch),
      spec_(std::move(spec)) {
  if (!spec_.formats.empty()) active_format_ = spec_.formats.front();
}

bool Device::lock_for_configuration() {
  std::lock_guard lock(mutex_);
  if (fail_locks_) return false;
  if (fail_next_locks_ > 0) {
    --fail_next_locks_;
    return false;
  }
  ++lock_count_;
  return true;
}

void Device::unlock_for_configuration() {
  std::lock_guard lock(mutex_);
  if (lock_count_ > 0) --lock_count_;
}

bool Device::is_locked_for_configuration() const {
  std::lock_guard lock(mutex_);
  return lock_count_ > 0;
}

void Device::sim_fail_locks(bool always, int next_count) {
  std::lock_guard lock(mutex_);
  fail_locks_ = always;
  fail_next_locks_ = next_count;
}

void Device::require_lock(const char* property) const {
  if (is_locked_for_configuration()) return;
  std::fprintf(stderr, "capture::Device %s: %s set without the configuration lock\n",
               spec_.unique_id.c_str(), property);
  std::abort();
}

std::optional<Format> Device::active_format() const { return read(active_format_); }

void Device::set_active_format(const Format& format) {
  require_lock("active_format");
  apply_session_format(format);
}

void Device::apply_session_format(const Format& format) {
  std::lock_guard lock(mutex_);
  active_format_ = format;
}

media::Time Device::active_min_frame_duration() const { return read(active_min_frame_duration_); }

void Device::set_active_min_frame_duration(media::Time duration) { change("active_min_frame_duration", active_min_frame_duration_, duration); }

media::Time Device::active_max_frame_duration() const { return read(active_max_frame_duration_); }

void Device::set_active_max_frame_duration(media::Time duration) { change("active_max_frame_duration", active_max_frame_duration_, duration); }

bool Device::supports_focus_mode(FocusMode mode) const {
  return listed(spec_.capabilities.focus_modes, mode);
}
bool Device::supports_exposure_mode(ExposureMode mode) const {
  return listed(spec_.capabilities.exposure_modes, mode);
}
bool Device::supports_white_balance_mode(WhiteBalanceMode mode) const {
  return listed(spec_.capabilities.white_balance_modes, mode);
}
bool Device::supports_torch_mode(TorchMode mode) const {
  return mode == TorchMode::off || spec_.capabilities.torch;
}

FocusMode Device::focus_mode() const { return read(focus_mode_); }
void Device::set_focus_mode(FocusMode mode) { change("focus_mode", focus_mode_, mode); }
ExposureMode Device::exposure_mode() const { return read(exposure_mode_); }
void Device::set_exposure_mode(ExposureMode mode) { change("exposure_mode", exposure_mode_, mode); }
WhiteBalanceMode Device::white_balance_mode() const { return read(white_balance_mode_); }
void Device::set_white_balance_mode(WhiteBalanceMode mode) { change("white_balance_mode", white_balance_mode_, mode); }
TorchMode Device::torch_mode() const { return read(torch_mode_); }
void Device::set_torch_mode(TorchMode mode) {
  change("torch_mode", torch_mode_, mode);
  update_torch_active();
}
void Device::sim_set_torch_available(bool available) {
  set_if_changed(torch_available, available);
  update_torch_active();
}

void Device::update_torch_active() {
  set_if_changed(torch_active, torch_available.get() && torch_mode() == TorchMode::on);
}
bool Device::smooth_auto_focus() const { return read(smooth_auto_focus_); }
void Device::set_smooth_auto_focus(bool enabled) { change("smooth_auto_focus", smooth_auto_focus_, enabled); }
bool Device::subject_area_monitoring() const { return read(subject_area_monitoring_); }
void Device::set_subject_area_monitoring(bool enabled) { change("subject_area_monitoring", subject_area_monitoring_, enabled); }
bool Device::auto_low_light_boost() const { return read(auto_low_light_boost_); }
void Device::set_auto_low_light_boost(bool enabled) { change("auto_low_light_boost", auto_low_light_boost_, enabled); }
geo::Point Device::focus_point() const { return read(focus_point_); }
void Device::set_focus_point(geo::Point point) { change("focus_point", focus_point_, point); }
geo::Point Device::exposure_point() const { return read(exposure_point_); }
void Device::set_exposure_point(geo::Point point) { change("exposure_point", exposure_point_, point); }
void Device::set_zoom_factor(double factor) {
  require_lock("zoom_factor");
  const auto format = active_format();
  const double max = format ? format->max_zoom_factor : 1.0;
  set_if_changed(zoom_factor, std::clamp(factor, 1.0, max));
}

}  // namespace plat::capture
