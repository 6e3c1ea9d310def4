// The device's automatic adjustments. Each run belongs to one adjustment and carries a number;
// a newer request or a stop makes an older run's remaining steps do nothing. Every step runs on
// the device queue, so the adjusting flags and the values they move notify there.

#include <algorithm>
#include <cstddef>

#include <plat/capture/device.h>

namespace plat::capture {

namespace {

constexpr int kSteps = 3;

size_t index_of(Adjustment adjustment) { return static_cast<size_t>(adjustment); }

// The value `step` steps of `kSteps` on the way; the last step lands on `to` exactly.
float between(float from, float to, int step) {
  return step >= kSteps ? to : from + (to - from) * step / kSteps;
}

// The neutral scene an automatic white balance settles on.
constexpr TemperatureTint kSceneWhitePoint{5000, 0};

}  // namespace

kvo::Property<bool>& Device::adjusting(Adjustment adjustment) {
  switch (adjustment) {
    case Adjustment::focus:
      return adjusting_focus;
    case Adjustment::exposure:
      return adjusting_exposure;
    case Adjustment::white_balance:
      break;
  }
  return adjusting_white_balance;
}

void Device::sim_set_settle_time(Adjustment adjustment, double seconds) {
  std::lock_guard lock(mutex_);
  settle_seconds_[index_of(adjustment)] = seconds;
}

bool Device::is_current_run(Adjustment adjustment, uint64_t run) const {
  std::lock_guard lock(mutex_);
  return runs_[index_of(adjustment)] == run;
}

void Device::request_adjustment(Adjustment adjustment) {
  const std::weak_ptr<Device> self = weak_from_this();
  if (self.expired()) return;  // not owned by a shared pointer: a device without dynamics
  uint64_t run = 0;
  {
    std::lock_guard lock(mutex_);
    run = ++runs_[index_of(adjustment)];
  }
  queue_->async([self, adjustment, run] {
    if (const auto device = self.lock()) device->run_step(adjustment, run, 0);
  });
}

void Device::stop_adjustment(Adjustment adjustment) {
  const std::weak_ptr<Device> self = weak_from_this();
  if (self.expired()) return;
  uint64_t run = 0;
  {
    std::lock_guard lock(mutex_);
    run = ++runs_[index_of(adjustment)];
  }
  // Behind any step already queued, so the flag ends false.
  queue_->async([self, adjustment, run] {
    const auto device = self.lock();
    if (device && device->is_current_run(adjustment, run))
      set_if_changed(device->adjusting(adjustment), false);
  });
}

void Device::run_step(Adjustment adjustment, uint64_t run, int step) {
  if (!is_current_run(adjustment, run)) return;
  if (step == 0) {
    double settle = 0;
    {
      std::lock_guard lock(mutex_);
      settle = settle_seconds_[index_of(adjustment)];
      lens_start_ = lens_position.get();
      gains_start_ = white_balance_gains.get();
      offset_start_ = 1;  // the new area is a stop off until exposure settles
    }
    set_if_changed(adjusting(adjustment), true);
    if (adjustment == Adjustment::exposure) set_if_changed(target_offset, offset_start_);
    const std::weak_ptr<Device> self = weak_from_this();
    for (int s = 1; s <= kSteps; ++s) {
      queue_->async_after(settle * s / kSteps, [self, adjustment, run, s] {
        if (const auto device = self.lock()) device->run_step(adjustment, run, s);
      });
    }
    return;
  }
  move_towards_target(adjustment, step);
  if (step == kSteps) set_if_changed(adjusting(adjustment), false);
}

void Device::move_towards_target(Adjustment adjustment, int step) {
  switch (adjustment) {
    case Adjustment::focus: {
      // The lens goes nearer for points lower in the picture.
      const float target = std::clamp(static_cast<float>(1 - focus_point().y), 0.0f, 1.0f);
      set_if_changed(lens_position, between(read(lens_start_), target, step));
      break;
    }
    case Adjustment::exposure:
      set_if_changed(target_offset, between(read(offset_start_), 0.0f, step));
      break;
    case Adjustment::white_balance: {
      const WhiteBalanceGains from = read(gains_start_);
      const WhiteBalanceGains to = gains_for(kSceneWhitePoint);
      set_if_changed(white_balance_gains,
                     WhiteBalanceGains{between(from.red, to.red, step),
                                       between(from.green, to.green, step),
                                       between(from.blue, to.blue, step)});
      break;
    }
  }
}

}  // namespace plat::capture
