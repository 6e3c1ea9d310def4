/*
 * Keeps the strict, relaxed and in-force thresholds and runs the blur countdown on a repeating
 * timer. admit tests an image against the threshold in force, restarting the timer when the image
 * is blurred and stopping it when sharp. Each tick decrements the count, and reaching zero
 * switches the threshold in force to the relaxed value. stop_timer both cancels the timer and
 * resets the count to countdown_ticks.
 */
#include "controller/blur_gate.h"

#include <molk_zuzo/card_alignment/opencv_wrapper.h>
#include <plat/dispatch/thread_check.h>

namespace molk_zuzo {

namespace dispatch = plat::dispatch;

std::shared_ptr<BlurGate> BlurGate::make() { return std::shared_ptr<BlurGate>(new BlurGate()); }

BlurGate::~BlurGate() { stop_timer(); }

double BlurGate::threshold_max() const { return threshold_max_; }

void BlurGate::set_threshold_max(double threshold) {
  dispatch::check_main_thread("BlurGate::set_threshold_max: main queue");
  threshold_max_ = threshold;
  // Writing the strict value also restores it as the threshold in force; nothing else in this
  // class does.
  threshold_ = threshold;
}

double BlurGate::threshould_min() const { return threshould_min_; }

void BlurGate::set_threshould_min(double threshold) {
  dispatch::check_main_thread("BlurGate::set_threshould_min: main queue");
  threshould_min_ = threshold;
}

double BlurGate::threshold() const { return threshold_; }
int BlurGate::total_blur_time() const { return total_blur_time_; }
bool BlurGate::is_counting() const { return timer_ != nullptr; }

bool BlurGate::admit(const plat::gfx::Image& image) {
  dispatch::check_main_thread("BlurGate::admit: main queue");
  if (OpenCVWrapper::is_blurred_image_new(image, threshold_)) {
    setup_timer();
    return false;
  }
  stop_timer();
  return true;
}

void BlurGate::setup_timer() {
  // Stopping first keeps at most one timer and resets the count to 5, so each blurred frame
  // restarts the countdown from the beginning.
  stop_timer();
  timer_ = dispatch::Timer::schedule(tick_interval_seconds, true,
                                     [weak = weak_from_this()](dispatch::Timer&) {
                                       // The weak capture lets the gate be destroyed while the
                                       // timer still exists; a tick after that does nothing.
                                       if (auto self = weak.lock()) self->tick();
                                     });
}

void BlurGate::stop_timer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  total_blur_time_ = countdown_ticks;
}

void BlurGate::tick() {
  dispatch::check_main_thread("BlurGate::tick: main queue");
  if (total_blur_time_ > 0) --total_blur_time_;
  // The fifth tick reaches 0; stop_timer resets the count to 5 before the threshold relaxes.
  if (total_blur_time_ == 0) {
    stop_timer();
    threshold_ = threshould_min_;
  }
}

}  // namespace molk_zuzo
