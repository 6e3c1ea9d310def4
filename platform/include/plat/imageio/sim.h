#pragma once
// Test controls of the imageio area. Thread-safe; `reset` restores the defaults (nothing fails).

namespace plat::imageio::sim {

// The next n Destination::make calls fail.
void fail_next_destinations(int n);
// The next n Destination::finalize and jpeg_data_with_metadata calls fail (nothing is written).
void fail_next_finalizes(int n);
// The next n jpeg_data calls fail.
void fail_next_jpeg_encodes(int n);
void reset();

}  // namespace plat::imageio::sim
