#pragma once
// Test controls of the TensorFlow Lite area. Thread-safe; `reset` restores the default (nothing
// fails).

namespace plat::tflite::sim {

// The next n `Interpreter::load` calls cannot create their interpreter options, as when memory
// runs out.
void fail_options_creation(int n);
void reset();

}  // namespace plat::tflite::sim
