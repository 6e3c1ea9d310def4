/*
 * Keeps a mutex-guarded list of weak references to running captures, so listing a run never keeps
 * it alive. Entries whose run has expired are dropped by remove() and skipped by all().
 */
#include "capture/running_captures.h"

#include <algorithm>
#include <mutex>

namespace plat::capture::detail::running_captures {

namespace {

struct State {
  std::mutex mutex;
  std::vector<std::weak_ptr<CaptureRun>> runs;
};

State& state() {
  static State& s = *new State;
  return s;
}

}  // namespace

void add(const std::shared_ptr<CaptureRun>& run) {
  std::lock_guard lock(state().mutex);
  state().runs.push_back(run);
}

void remove(const CaptureRun* run) {
  std::lock_guard lock(state().mutex);
  // Besides the given run, this also prunes every entry whose run has already been destroyed.
  std::erase_if(state().runs, [run](const std::weak_ptr<CaptureRun>& weak) {
    auto locked = weak.lock();
    return !locked || locked.get() == run;
  });
}

// Returns strong references only to the runs that are still alive at the moment of the call.
std::vector<std::shared_ptr<CaptureRun>> all() {
  std::lock_guard lock(state().mutex);
  std::vector<std::shared_ptr<CaptureRun>> runs;
  for (auto& weak : state().runs)
    if (auto run = weak.lock()) runs.push_back(run);
  return runs;
}

}  // namespace plat::capture::detail::running_captures
