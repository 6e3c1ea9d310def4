#pragma once
// BlurGate: the controller's sharpness gate for valid verdicts, with its blur countdown. A valid
// frame is tested against the threshold in force (strict at first). A valid but blurred frame
// starts the countdown again from 5; each 1-second tick of the main loop's timer counts it down,
// and the tick that reaches 0 ends the countdown and relaxes the threshold in force to the relaxed
// value as it then is. A valid sharp frame stops the countdown without touching the threshold.
// Only a write of the strict value makes the threshold in force strict again.
//
// Threads: main queue only (checked), timer ticks included. At most one countdown timer exists;
// destroying the gate stops it. The tick holds the gate weakly.

#include <memory>

#include <plat/dispatch/timer.h>
#include <plat/gfx/image.h>

namespace molk_zuzo {

class BlurGate : public std::enable_shared_from_this<BlurGate> {
 public:
  static constexpr int countdown_ticks = 5;
  static constexpr double tick_interval_seconds = 1.0;

  static std::shared_ptr<BlurGate> make();
  ~BlurGate();
  BlurGate(const BlurGate&) = delete;
  BlurGate& operator=(const BlurGate&) = delete;

  // The strict threshold; writing it also makes it the threshold in force.
  double threshold_max() const;
  void set_threshold_max(double threshold);
  // The relaxed threshold; writing it changes nothing else.
  double threshould_min() const;
  void set_threshould_min(double threshold);
  // The threshold in force, passed to every sharpness test.
  double threshold() const;
  int total_blur_time() const;
  bool is_counting() const;

  // Tests a valid frame's image: blurred starts the countdown again, sharp stops it. True when
  // the image is sharp enough.
  bool admit(const plat::gfx::Image& image);

 private:
  BlurGate() = default;
  void setup_timer();
  void stop_timer();
  void tick();

  double threshold_max_ = 10.0;
  double threshould_min_ = 4.0;
  double threshold_ = 10.0;
  int total_blur_time_ = countdown_ticks;
  std::shared_ptr<plat::dispatch::Timer> timer_;
};

}  // namespace molk_zuzo
