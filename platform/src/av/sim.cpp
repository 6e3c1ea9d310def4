/*
 * Holds the av area's process-wide test controls in one mutex-guarded State. The sim functions arm
 * failure counts, refusals and an export gate, and the sim_state functions consume them. A counted
 * failure is taken once per call until its count reaches zero, while the export failure fires once
 * when progress reaches its fraction. The gate holds an export at set progress fractions:
 * export_checkpoint blocks the exporting thread, wait_until_held lets a test see the hold, and
 * release or the gate's destruction lets the export go. reset clears all of this, including the
 * reader controls.
 */
#include <plat/av/sim.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <plat/av/writer_input.h>
#include <plat/base/blocking.h>

#include "av/sim_state.h"

namespace plat::av {
namespace {

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  int writer_creation_failures = 0;
  int start_writing_failures = 0;
  bool refuse_video = false;
  bool refuse_audio = false;
  int finish_failures = 0;
  base::Error finish_error;
  int export_creation_failures = 0;
  std::optional<double> export_failure_at;
  base::Error export_error;
  int image_generation_failures = 0;
  int stream_creation_failures = 0;
  int decoder_allocation_failures = 0;
  // The gate: fractions still to hold at, and whether an export is held now.
  bool gate_installed = false;
  std::deque<double> gate_fractions;
  bool held = false;
  // Counts every release, so a held export can tell when the release meant for it has come.
  uint64_t releases = 0;
};

State& state() {
  static State& s = *new State;
  return s;
}

// Consumes one pending failure; a count of zero or less never fires and is left unchanged.
bool take(int& pending) {
  if (pending <= 0) return false;
  --pending;
  return true;
}

// The caller holds the mutex. Does nothing when no export is held; otherwise it drops the fraction
// just reached, so the next checkpoint waits on the following fraction, and it wakes the held
// export.
void release_locked(State& s) {
  if (!s.held) return;
  s.held = false;
  ++s.releases;
  if (!s.gate_fractions.empty()) s.gate_fractions.pop_front();
  s.changed.notify_all();
}

}  // namespace

namespace sim_state {

bool take_writer_creation_failure() {
  std::lock_guard lock(state().mutex);
  return take(state().writer_creation_failures);
}

bool take_start_writing_failure() {
  std::lock_guard lock(state().mutex);
  return take(state().start_writing_failures);
}

bool add_input_refused(media::MediaType type) {
  std::lock_guard lock(state().mutex);
  return type == media::MediaType::video ? state().refuse_video : state().refuse_audio;
}

std::optional<base::Error> take_finish_failure() {
  std::lock_guard lock(state().mutex);
  if (!take(state().finish_failures)) return std::nullopt;
  // The stored error is copied, so each of the counted failures reports the same error.
  return state().finish_error;
}

bool take_export_creation_failure() {
  std::lock_guard lock(state().mutex);
  return take(state().export_creation_failures);
}

std::optional<base::Error> take_export_failure(double progress) {
  std::lock_guard lock(state().mutex);
  State& s = state();
  if (!s.export_failure_at || progress < *s.export_failure_at) return std::nullopt;
  s.export_failure_at.reset();
  // Unlike the counted failures, this one fires once and then disarms; a progress below the
  // fraction leaves it armed.
  return s.export_error;
}

bool take_image_generation_failure() {
  std::lock_guard lock(state().mutex);
  return take(state().image_generation_failures);
}

bool take_stream_creation_failure() {
  std::lock_guard lock(state().mutex);
  return take(state().stream_creation_failures);
}

bool take_decoder_allocation_failure() {
  std::lock_guard lock(state().mutex);
  return take(state().decoder_allocation_failures);
}

// Only the front fraction is compared, so each checkpoint waits on the earliest fraction not yet
// released, and returns at once when no gate is installed.
void export_checkpoint(double progress) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  if (!s.gate_installed || s.gate_fractions.empty() || progress < s.gate_fractions.front()) {
    return;
  }
  s.held = true;
  // The release that frees this hold is the next one, so a release that came before entry cannot
  // end it.
  const uint64_t release = s.releases + 1;
  // Wakes a test blocked in wait_until_held.
  s.changed.notify_all();
  base::BlockingScope blocking;
  // Also returns when the gate is removed, so destroying the gate or calling reset ends the wait
  // without a release.
  s.changed.wait(lock, [&] { return s.releases >= release || !s.gate_installed; });
}

}  // namespace sim_state

namespace sim {

void fail_writer_creation(int n) {
  std::lock_guard lock(state().mutex);
  state().writer_creation_failures = n;
}

void fail_start_writing(int n) {
  std::lock_guard lock(state().mutex);
  state().start_writing_failures = n;
}

void refuse_add_input(media::MediaType type, bool refuse) {
  std::lock_guard lock(state().mutex);
  (type == media::MediaType::video ? state().refuse_video : state().refuse_audio) = refuse;
}

// Per-input controls are kept on the input itself, not in State.
void set_not_ready(WriterInput& input, bool not_ready) { input.sim_set_not_ready(not_ready); }

void refuse_appends(WriterInput& input, int n) { input.sim_refuse_appends(n); }

// Each of the next n finish calls fails with this same error.
void fail_finish(int n, base::Error error) {
  std::lock_guard lock(state().mutex);
  state().finish_failures = n;
  state().finish_error = std::move(error);
}

void fail_export_creation(int n) {
  std::lock_guard lock(state().mutex);
  state().export_creation_failures = n;
}

void fail_export(double at_fraction, base::Error error) {
  std::lock_guard lock(state().mutex);
  state().export_failure_at = at_fraction;
  state().export_error = std::move(error);
}

void fail_image_generation(int n) {
  std::lock_guard lock(state().mutex);
  state().image_generation_failures = n;
}

void fail_stream_creation(int n) {
  std::lock_guard lock(state().mutex);
  state().stream_creation_failures = n;
}

void fail_decoder_allocation(int n) {
  std::lock_guard lock(state().mutex);
  state().decoder_allocation_failures = n;
}

// finish_error and export_error are left as they are, because fail_finish and fail_export set them
// again when they arm. The final notify lets a held export see that the gate is gone and return.
void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.writer_creation_failures = 0;
  s.start_writing_failures = 0;
  s.refuse_video = false;
  s.refuse_audio = false;
  s.finish_failures = 0;
  s.export_creation_failures = 0;
  s.export_failure_at.reset();
  s.image_generation_failures = 0;
  s.stream_creation_failures = 0;
  s.decoder_allocation_failures = 0;
  sim_state::reset_reader_controls();
  s.gate_installed = false;
  s.gate_fractions.clear();
  s.held = false;
  s.changed.notify_all();
}

// A new gate replaces any fractions of an earlier gate and clears any hold.
ExportGate::ExportGate(std::vector<double> fractions) {
  std::lock_guard lock(state().mutex);
  state().gate_installed = true;
  state().gate_fractions.assign(fractions.begin(), fractions.end());
  state().held = false;
}

// Removing the gate wakes any held export, which then returns without a release being counted.
ExportGate::~ExportGate() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.gate_installed = false;
  s.gate_fractions.clear();
  s.held = false;
  s.changed.notify_all();
}

// True as soon as an export is held, and false if none is held within the timeout, which is in
// real seconds; while the hold lasts, a second call returns true at once.
bool ExportGate::wait_until_held(double real_timeout_seconds) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, std::chrono::duration<double>(real_timeout_seconds),
                            [&] { return s.held; });
}

// Does nothing if no export is held.
void ExportGate::release() {
  std::lock_guard lock(state().mutex);
  release_locked(state());
}

}  // namespace sim
}  // namespace plat::av
