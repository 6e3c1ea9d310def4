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

std::optional<Format> Device::active_format() const {
  std::lock_guard lock(mutex_);
  return active_format_;
}

void Device::set_active_format(const Format& format) {
  require_lock("active_format");
  apply_session_format(format);
}

void Device::apply_session_format(const Format& format) {
  std::lock_guard lock(mutex_);
  active_format_ = format;
}

media::Time Device::active_min_frame_duration() const {
  std::lock_guard lock(mutex_);
  return active_min_frame_duration_;
}

void Device::set_active_min_frame_duration(media::Time duration) {
  require_lock("active_min_frame_duration");
  std::lock_guard lock(mutex_);
  active_min_frame_duration_ = duration;
}

media::Time Device::active_max_frame_duration() const {
  std::lock_guard lock(mutex_);
  return active_max_frame_duration_;
}

void Device::set_active_max_frame_duration(media::Time duration) {
  require_lock("active_max_frame_duration");
  std::lock_guard lock(mutex_);
  active_max_frame_duration_ = duration;
}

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

FocusMode Device::focus_mode() const {
  std::lock_guard lock(mutex_);
  return focus_mode_;
}
void Device::set_focus_mode(FocusMode mode) {
  require_lock("focus_mode");
  std::lock_guard lock(mutex_);
  focus_mode_ = mode;
}
ExposureMode Device::exposure_mode() const {
  std::lock_guard lock(mutex_);
  return exposure_mode_;
}
void Device::set_exposure_mode(ExposureMode mode) {
  require_lock("exposure_mode");
  std::lock_guard lock(mutex_);
  exposure_mode_ = mode;
}
WhiteBalanceMode Device::white_balance_mode() const {
  std::lock_guard lock(mutex_);
  return white_balance_mode_;
}
void Device::set_white_balance_mode(WhiteBalanceMode mode) {
  require_lock("white_balance_mode");
  std::lock_guard lock(mutex_);
  white_balance_mode_ = mode;
}
TorchMode Device::torch_mode() const {
  std::lock_guard lock(mutex_);
  return torch_mode_;
}
void Device::set_torch_mode(TorchMode mode) {
  require_lock("torch_mode");
  {
    std::lock_guard lock(mutex_);
    torch_mode_ = mode;
  }
  update_torch_active();
}
void Device::sim_set_torch_available(bool available) {
  set_if_changed(torch_available, available);
  update_torch_active();
}

void Device::update_torch_active() {
  set_if_changed(torch_active, torch_available.get() && torch_mode() == TorchMode::on);
}
bool Device::smooth_auto_focus() const {
  std::lock_guard lock(mutex_);
  return smooth_auto_focus_;
}
void Device::set_smooth_auto_focus(bool enabled) {
  require_lock("smooth_auto_focus");
  std::lock_guard lock(mutex_);
  smooth_auto_focus_ = enabled;
}
bool Device::subject_area_monitoring() const {
  std::lock_guard lock(mutex_);
  return subject_area_monitoring_;
}
void Device::set_subject_area_monitoring(bool enabled) {
  require_lock("subject_area_monitoring");
  std::lock_guard lock(mutex_);
  subject_area_monitoring_ = enabled;
}
bool Device::auto_low_light_boost() const {
  std::lock_guard lock(mutex_);
  return auto_low_light_boost_;
}
void Device::set_auto_low_light_boost(bool enabled) {
  require_lock("auto_low_light_boost");
  std::lock_guard lock(mutex_);
  auto_low_light_boost_ = enabled;
}
geo::Point Device::focus_point() const {
  std::lock_guard lock(mutex_);
  return focus_point_;
}
void Device::set_focus_point(geo::Point point) {
  require_lock("focus_point");
  std::lock_guard lock(mutex_);
  focus_point_ = point;
}
geo::Point Device::exposure_point() const {
  std::lock_guard lock(mutex_);
  return exposure_point_;
}
void Device::set_exposure_point(geo::Point point) {
  require_lock("exposure_point");
  std::lock_guard lock(mutex_);
  exposure_point_ = point;
}
void Device::set_zoom_factor(double factor) {
  require_lock("zoom_factor");
  const auto format = active_format();
  const double max = format ? format->max_zoom_factor : 1.0;
  set_if_changed(zoom_factor, std::clamp(factor, 1.0, max));
}

}  // namespace plat::capture
