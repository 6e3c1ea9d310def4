/*
 * Chooses the face detector through a process-wide simulation state. Detector::make records the
 * options it is given and returns either the shared scripted detector or a new landmark detector.
 * The sim functions set, read and reset that state under its mutex.
 */
#include <plat/face/detector.h>

#include <mutex>

#include <plat/face/landmark_detector.h>
#include <plat/face/scripted_detector.h>
#include <plat/face/sim.h>

namespace plat::face {

namespace {

struct SimState {
  std::mutex mutex;
  sim::Backend backend = sim::Backend::landmarks;
  std::shared_ptr<ScriptedDetector> scripted;
  std::optional<Options> last_options;
};

SimState& state() {
  static SimState& s = *new SimState;
  return s;
}

std::shared_ptr<ScriptedDetector> scripted_locked(SimState& s) {
  // Created lazily. Every caller gets the same instance until reset drops it.
  if (!s.scripted) s.scripted = ScriptedDetector::make();
  return s.scripted;
}

}  // namespace

std::shared_ptr<Detector> Detector::make(const Options& options) {
  SimState& s = state();
  std::lock_guard lock(s.mutex);
  // Recorded whichever backend is chosen.
  s.last_options = options;
  if (s.backend == sim::Backend::scripted) return scripted_locked(s);
  return LandmarkDetector::make(options);
}

namespace sim {

void set_backend(Backend backend) {
  std::lock_guard lock(state().mutex);
  state().backend = backend;
}

Backend backend() {
  std::lock_guard lock(state().mutex);
  return state().backend;
}

std::shared_ptr<ScriptedDetector> scripted() {
  std::lock_guard lock(state().mutex);
  return scripted_locked(state());
}

std::optional<Options> last_options() {
  std::lock_guard lock(state().mutex);
  return state().last_options;
}

void reset() {
  std::lock_guard lock(state().mutex);
  // Restores the landmarks backend and drops the scripted detector and the recorded options, so
  // the next request creates a fresh scripted instance.
  state().backend = Backend::landmarks;
  state().scripted.reset();
  state().last_options.reset();
}

}  // namespace sim
}  // namespace plat::face
