#pragma once
// The capture area's test-control state that sessions and inputs consult. Thread-safe.

#include <plat/capture/sim.h>

namespace plat::capture::sim_state {

// Every refusal and failure switch back to its default.
void reset();
// Permissions back to authorized, no policy, no held request.
void reset_authorization();

}  // namespace plat::capture::sim_state
