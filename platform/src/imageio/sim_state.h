#pragma once
// The imageio area's test-control state, read by the area's own sources (see plat/imageio/sim.h).

namespace plat::imageio::sim_state {

bool take_destination_failure();
bool take_finalize_failure();
bool take_jpeg_encode_failure();

}  // namespace plat::imageio::sim_state
