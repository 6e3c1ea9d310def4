#pragma once
// A record for measuring a recording's frame rate: the time stamps of the last second and the
// rate found. The recording layer keeps it as part of its toolkit but nothing fills it yet.
// A plain value; not synchronised.

#include <vector>

#include "plat/media/time.h"

namespace molk_zuzo {

class FrameRateCalculator {
 public:
  std::vector<plat::media::Time> previous_second_timestamps;
  float frame_rate = 0;
};

}  // namespace molk_zuzo
