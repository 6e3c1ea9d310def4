/*
 * Implements a capture device built from a DeviceSpec: plain settings sit behind one mutex, and
 * observable properties are changed through set_if_changed. Setters that check require_lock abort
 * without the configuration lock, which the sim hooks can make fail. Changing a focus, exposure or
 * white-balance mode or point starts or stops the automatic adjustments on the device's serial
 * queue. White-balance gains map to and from temperature and tint by a fixed linear rule.
 */
#include <plat/capture/device.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace plat::capture {

namespace {

template <typename T>
bool listed(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// Adjustments only run for a device owned by a shared pointer, which this factory provides.
DevicePtr Device::make(DeviceSpec spec) { return std::make_shared<Device>(std::move(spec)); }

Device::Device(DeviceSpec spec)
    : flash_available(spec.capabilities.flash),
      torch_available(spec.capabilities.torch),
      spec_(std::move(spec)),
      settle_seconds_{spec_.settle.focus, spec_.settle.exposure, spec_.settle.white_balance},
      queue_(dispatch::Queue::serial("plat.capture.device." + spec_.unique_id)) {
  // With no formats listed the active format stays empty, and set_zoom_factor then caps zoom at 1.
  if (!spec_.formats.empty()) active_format_ = spec_.formats.front();
}

bool Device::lock_for_configuration() {
  std::lock_guard lock(mutex_);
  // A lock fails while the always-fail hook is set, or for each of the next N calls, counting them
  // down. Otherwise the count rises, so nested locks need matching unlocks.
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
  // Extra unlocks are ignored rather than taking the count below zero.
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
  // Setting a guarded property without the configuration lock is a programming error: the device
  // id and property are printed, then the process aborts.
  std::fprintf(stderr, "capture::Device %s: %s set without the configuration lock\n",
               spec_.unique_id.c_str(), property);
  std::abort();
}

std::optional<Format> Device::active_format() const { return read(active_format_); }

void Device::set_active_format(const Format& format) {
  require_lock("active_format");
  // apply_session_format writes with no lock check, so a caller holding no configuration lock can
  // still set the format through it.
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
void Device::set_focus_mode(FocusMode mode) {
  // The old mode is read first, so setting the same non-locked mode again does not restart
  // focusing; locked stops any focusing run.
  const FocusMode before = focus_mode();
  change("focus_mode", focus_mode_, mode);
  if (mode == FocusMode::locked) {
    stop_adjustment(Adjustment::focus);
  } else if (mode != before) {
    request_adjustment(Adjustment::focus);
  }
}
ExposureMode Device::exposure_mode() const { return read(exposure_mode_); }
void Device::set_exposure_mode(ExposureMode mode) {
  const ExposureMode before = exposure_mode();
  change("exposure_mode", exposure_mode_, mode);
  // Custom stops the automatic run as well, since its exposure is set by hand.
  if (mode == ExposureMode::locked || mode == ExposureMode::custom) {
    stop_adjustment(Adjustment::exposure);
  } else if (mode != before) {
    request_adjustment(Adjustment::exposure);
  }
}
WhiteBalanceMode Device::white_balance_mode() const { return read(white_balance_mode_); }
void Device::set_white_balance_mode(WhiteBalanceMode mode) {
  const WhiteBalanceMode before = white_balance_mode();
  change("white_balance_mode", white_balance_mode_, mode);
  if (mode == WhiteBalanceMode::locked) {
    stop_adjustment(Adjustment::white_balance);
  } else if (mode != before) {
    request_adjustment(Adjustment::white_balance);
  }
}
TorchMode Device::torch_mode() const { return read(torch_mode_); }
void Device::set_torch_mode(TorchMode mode) {
  change("torch_mode", torch_mode_, mode);
  // torch_active depends on both mode and availability, so it is recomputed after either one
  // changes.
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
void Device::set_focus_point(geo::Point point) {
  change("focus_point", focus_point_, point);
  // A new focus point restarts focusing unless focus is locked.
  if (focus_mode() != FocusMode::locked) request_adjustment(Adjustment::focus);
}
geo::Point Device::exposure_point() const { return read(exposure_point_); }
void Device::set_exposure_point(geo::Point point) {
  change("exposure_point", exposure_point_, point);
  const ExposureMode mode = exposure_mode();
  // Only the two automatic exposure modes meter again for a new point; locked and custom keep
  // their exposure.
  if (mode == ExposureMode::auto_expose || mode == ExposureMode::continuous_auto_exposure)
    request_adjustment(Adjustment::exposure);
}
void Device::set_zoom_factor(double factor) {
  require_lock("zoom_factor");
  const auto format = active_format();
  // Zoom is clamped between 1 and the active format's max factor: asking for 7.5 with a max of 5
  // gives 5.
  const double max = format ? format->max_zoom_factor : 1.0;
  set_if_changed(zoom_factor, std::clamp(factor, 1.0, max));
}

void Device::lock_focus_at(float position) {
  // Locks focus, cancels any focusing run and sets the lens directly; positions are clamped to 0
  // through 1.
  change("focus_mode", focus_mode_, FocusMode::locked);
  stop_adjustment(Adjustment::focus);
  set_if_changed(lens_position, std::clamp(position, 0.0f, 1.0f));
}

void Device::set_custom_exposure(std::optional<media::Time> duration, std::optional<float> iso) {
  change("exposure_mode", exposure_mode_, ExposureMode::custom);
  stop_adjustment(Adjustment::exposure);
  // Only the given parts change; an empty duration or iso keeps its current value.
  if (duration) set_if_changed(exposure_duration, *duration);
  if (iso) set_if_changed(this->iso, *iso);
}

void Device::set_target_bias(float bias) {
  require_lock("target_bias");
  set_if_changed(target_bias, std::clamp(bias, min_target_bias(), max_target_bias()));
}

void Device::lock_white_balance(WhiteBalanceGains gains) {
  change("white_balance_mode", white_balance_mode_, WhiteBalanceMode::locked);
  stop_adjustment(Adjustment::white_balance);
  const float max = max_white_balance_gain();
  // Each gain is clamped between 1 and max_white_balance_gain.
  set_if_changed(white_balance_gains,
                 WhiteBalanceGains{std::clamp(gains.red, 1.0f, max),
                                   std::clamp(gains.green, 1.0f, max),
                                   std::clamp(gains.blue, 1.0f, max)});
}

WhiteBalanceGains Device::gains_for(TemperatureTint white_point) const {
  // Linear in temperature and tint: 5000 K with tint 0 gives red 1 + 3000/5000 = 1.6, green 1 +
  // 150/300 = 1.5 and blue 1 + 2000/5000 = 1.4.
  return WhiteBalanceGains{1 + (8000 - white_point.temperature) / 5000,
                           1 + (white_point.tint + 150) / 300,
                           1 + (white_point.temperature - 3000) / 5000};
}

TemperatureTint Device::temperature_and_tint(WhiteBalanceGains gains) const {
  // The inverse reads temperature from red and tint from green; blue is not used. Gains of 1.6 and
  // 1.5 give back 5000 and 0.
  return TemperatureTint{8000 - 5000 * (gains.red - 1), 300 * (gains.green - 1) - 150};
}

}  // namespace plat::capture
