#pragma once
// Counts the controller's verdicts and prints them compactly: one line a second with the
// verdicts of that second, e.g. "face  3s: 29 judged, 27 valid, 2 invalid". Main thread only;
// the lines come from a main-loop timer until `stop`.

#include <memory>
#include <string>

#include <plat/dispatch/timer.h>

namespace molk_demo {

class VerdictTally {
 public:
  explicit VerdictTally(std::string label);
  ~VerdictTally();
  VerdictTally(const VerdictTally&) = delete;
  VerdictTally& operator=(const VerdictTally&) = delete;

  void record(bool valid);
  // No more lines.
  void stop();
  // Verdicts per second since the tally began.
  double judged_per_second() const;
  int total() const { return total_; }

 private:
  void print_second();

  const std::string label_;
  const double started_;
  std::shared_ptr<plat::dispatch::Timer> timer_;
  int seconds_ = 0;
  int valid_ = 0;
  int invalid_ = 0;
  int total_ = 0;
};

}  // namespace molk_demo
