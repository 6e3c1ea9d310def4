/*
 * Counts verdicts, and a repeating one-second timer prints and then resets that second's counts.
 * `total_` and the start time keep the overall rate.
 */
#include "verdict_tally.h"

#include <cstdio>

#include <plat/clock/clock.h>

namespace molk_demo {

VerdictTally::VerdictTally(std::string label)
    : label_(std::move(label)), started_(plat::clock::media_now()) {
  // The timer captures `this`, so the destructor's `stop` must invalidate it.
  timer_ = plat::dispatch::Timer::schedule(1.0, true,
                                           [this](plat::dispatch::Timer&) { print_second(); });
}

VerdictTally::~VerdictTally() { stop(); }

void VerdictTally::stop() { timer_->invalidate(); }

void VerdictTally::record(bool valid) {
  ++(valid ? valid_ : invalid_);
  ++total_;
}

double VerdictTally::judged_per_second() const {
  const double elapsed = plat::clock::media_now() - started_;
  return elapsed > 0 ? total_ / elapsed : 0;
}

void VerdictTally::print_second() {
  ++seconds_;
  std::printf("%s %3ds: %d judged, %d valid, %d invalid\n", label_.c_str(), seconds_,
              valid_ + invalid_, valid_, invalid_);
  std::fflush(stdout);
  // Only the per-second counts reset; `total_` keeps growing for `judged_per_second`.
  valid_ = invalid_ = 0;
}

}  // namespace molk_demo
