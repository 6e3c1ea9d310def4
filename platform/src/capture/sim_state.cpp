/*
 * Keeps the mutex-guarded switches that tests set and that sessions and inputs consult: refused
 * presets, output kinds and input media types, inputs whose creation fails, a start-running
 * failure, and extra frame attachments. Each setter adds to or overwrites one field. Each query
 * reads one field under the same lock, and reset() clears them all.
 */
#include "capture/sim_state.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace plat::capture {

namespace {

struct State {
  std::mutex mutex;
  // Presets are matched by name, and refusing the same name twice just stores it twice.
  std::vector<std::string> refused_presets;
  std::set<OutputKind> refused_outputs;
  std::set<media::MediaType> refused_inputs;
  // Failing inputs are keyed by the device's unique id.
  std::set<std::string> failing_inputs;
  sim::StartFailure start_failure;
  base::Dict frame_attachments;
};

State& state() {
  static State& s = *new State;
  return s;
}

}  // namespace

void sim_state::reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.refused_presets.clear();
  s.refused_outputs.clear();
  s.refused_inputs.clear();
  s.failing_inputs.clear();
  s.start_failure = {};
  s.frame_attachments.clear();
}

namespace sim {

void refuse_preset(const Preset& preset) {
  std::lock_guard lock(state().mutex);
  state().refused_presets.push_back(preset.name());
}
void refuse_add_output(OutputKind kind) {
  std::lock_guard lock(state().mutex);
  state().refused_outputs.insert(kind);
}
void refuse_add_input(media::MediaType media) {
  std::lock_guard lock(state().mutex);
  state().refused_inputs.insert(media);
}
void fail_input_creation(const Device& device) {
  std::lock_guard lock(state().mutex);
  state().failing_inputs.insert(device.unique_id());
}
void fail_start_running(bool fail, std::optional<int> error_code) {
  std::lock_guard lock(state().mutex);
  // Each call replaces the previous setting; passing false switches the failure off.
  state().start_failure = {fail, error_code};
}
void attach_to_frames(std::string key, base::Value value) {
  std::lock_guard lock(state().mutex);
  // A key set again overwrites its earlier value.
  state().frame_attachments[std::move(key)] = std::move(value);
}

bool preset_refused(const Preset& preset) {
  std::lock_guard lock(state().mutex);
  const auto& refused = state().refused_presets;
  return std::find(refused.begin(), refused.end(), preset.name()) != refused.end();
}
bool output_refused(OutputKind kind) {
  std::lock_guard lock(state().mutex);
  return state().refused_outputs.count(kind) > 0;
}
bool input_refused(media::MediaType media) {
  std::lock_guard lock(state().mutex);
  return state().refused_inputs.count(media) > 0;
}
bool input_creation_fails(const Device& device) {
  std::lock_guard lock(state().mutex);
  return state().failing_inputs.count(device.unique_id()) > 0;
}
StartFailure start_failure() {
  std::lock_guard lock(state().mutex);
  return state().start_failure;
}
// Returns a copy, so callers can use it after the lock is released.
base::Dict frame_attachments() {
  std::lock_guard lock(state().mutex);
  return state().frame_attachments;
}

}  // namespace sim
}  // namespace plat::capture
