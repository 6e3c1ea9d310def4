#pragma once
// The TensorFlow Lite area's test-control state, read by the area's own sources (see
// plat/tflite/sim.h).

namespace plat::tflite::sim_state {

bool take_options_creation_failure();

}  // namespace plat::tflite::sim_state
