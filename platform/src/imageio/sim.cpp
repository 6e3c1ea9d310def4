/*
 * Holds the imageio test hooks. Each failure that can be injected has its own failure budget;
 * tests arm it through sim, and the area's code takes from it through sim_state.
 */
#include <plat/imageio/sim.h>

#include <plat/base/failure_budget.h>

#include "imageio/sim_state.h"

namespace plat::imageio {
namespace {

base::FailureBudget& destination_failures() {
  // Allocated once and never destroyed, so it stays usable while other static objects are torn
  // down.
  static base::FailureBudget& budget = *new base::FailureBudget;
  return budget;
}

base::FailureBudget& finalize_failures() {
  static base::FailureBudget& budget = *new base::FailureBudget;
  return budget;
}

base::FailureBudget& jpeg_encode_failures() {
  static base::FailureBudget& budget = *new base::FailureBudget;
  return budget;
}

}  // namespace

bool sim_state::take_destination_failure() { return destination_failures().take(); }
bool sim_state::take_finalize_failure() { return finalize_failures().take(); }
bool sim_state::take_jpeg_encode_failure() { return jpeg_encode_failures().take(); }

void sim::fail_next_destinations(int n) { destination_failures().arm(n); }
void sim::fail_next_finalizes(int n) { finalize_failures().arm(n); }
void sim::fail_next_jpeg_encodes(int n) { jpeg_encode_failures().arm(n); }

void sim::reset() {
  // Each of the three budgets is re-armed with a count of zero.
  destination_failures().arm(0);
  finalize_failures().arm(0);
  jpeg_encode_failures().arm(0);
}

}  // namespace plat::imageio
