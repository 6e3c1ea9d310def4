#pragma once
// Pending injected failures of the media area (see plat/media/sim.h).

#include <plat/base/failure_budget.h>

namespace plat::media::sim_state {

inline base::FailureBudget timing_read_failures;
inline base::FailureBudget timing_copy_failures;

}  // namespace plat::media::sim_state
