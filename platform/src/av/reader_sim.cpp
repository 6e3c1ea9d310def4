// The asset reader's test controls (declared in plat/av/sim.h).

#include <mutex>
#include <utility>

#include <plat/av/sim.h>
#include <plat/base/failure_budget.h>

#include "av/sim_state.h"

namespace plat::av {
namespace {

// The mutex covers only the two reading-failure fields; the budgets are armed and taken without
// it.
struct ReaderControls {
  base::FailureBudget creation_failures;
  base::FailureBudget start_failures;
  std::mutex mutex;
  std::optional<double> reading_failure_at;
  std::optional<base::Error> reading_error;
};

ReaderControls& controls() {
  // Allocated once and never destroyed, so it stays usable during static destruction.
  static ReaderControls& c = *new ReaderControls;
  return c;
}

}  // namespace

namespace sim_state {

bool take_reader_creation_failure() { return controls().creation_failures.take(); }

bool take_start_reading_failure() { return controls().start_failures.take(); }

// Fires once progress reaches the armed fraction and then disarms; the outer value says a failure
// fired, and the inner value is the error to report, which may be none.
std::optional<std::optional<base::Error>> take_reading_failure(double progress) {
  ReaderControls& c = controls();
  std::lock_guard lock(c.mutex);
  if (!c.reading_failure_at || progress < *c.reading_failure_at) return std::nullopt;
  c.reading_failure_at.reset();
  return std::exchange(c.reading_error, std::nullopt);
}

void reset_reader_controls() {
  ReaderControls& c = controls();
  c.creation_failures.arm(0);
  c.start_failures.arm(0);
  std::lock_guard lock(c.mutex);
  c.reading_failure_at.reset();
  c.reading_error.reset();
}

}  // namespace sim_state

namespace sim {

void fail_reader_creation(int n) { controls().creation_failures.arm(n); }

void fail_start_reading(int n) { controls().start_failures.arm(n); }

// Replaces any earlier armed reading failure; it fires on the first read whose progress reaches
// at_fraction.
void fail_reading_at(double at_fraction, std::optional<base::Error> error) {
  ReaderControls& c = controls();
  std::lock_guard lock(c.mutex);
  c.reading_failure_at = at_fraction;
  c.reading_error = std::move(error);
}

}  // namespace sim
}  // namespace plat::av
