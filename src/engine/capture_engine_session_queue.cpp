/*
 * Routes engine work onto the session queue and keeps the counters that say whether a capture
 * session exists or is on its way. Closures are queued async, or run inline when the caller is
 * already on the session queue and synchronously otherwise. Steps that must run on the session
 * queue abort the process when called elsewhere. Begin and commit calls nest through a depth
 * counter, so only the outermost pair touches the session. The pending set-up and teardown counts,
 * guarded by mutex_, rise when a closure is queued and fall when it has run.
 */
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

void CaptureEngine::execute_closure_async_on_session_queue_if_necessary(
    std::function<void()> closure) {
  session_queue_->async(std::move(closure));
}

void CaptureEngine::execute_on_session_queue_inline_or_sync(
    const std::function<void()>& closure) const {
  // Running inline when the caller already carries the session queue's key keeps a sync dispatch
  // from waiting on the queue that is running it.
  if (plat::dispatch::current_queue_has(capture_engine_capture_session_queue_specific_key()))
    closure();
  else
    session_queue_->sync(closure);
}

void CaptureEngine::require_session_queue(const char* operation) const {
  if (plat::dispatch::current_queue_has(capture_engine_capture_session_queue_specific_key())) return;
  std::fprintf(stderr, "CaptureEngine::%s called off the session queue\n", operation);
  std::abort();
}

void CaptureEngine::begin_session_configuration() {
  require_session_queue("begin_session_configuration");
  const auto session = capture_session();
  if (!session) return;
  // Only the step from 0 to 1 begins a configuration and only the step from 1 to 0 commits it, so
  // a nested pair moves the count 1 to 2 to 1 without touching the session.
  if (++session_configuration_count_ == 1) session->begin_configuration();
}

void CaptureEngine::commit_session_configuration() {
  require_session_queue("commit_session_configuration");
  const auto session = capture_session();
  if (!session) return;
  if (--session_configuration_count_ > 0) return;
  session->commit_configuration();
  // The owed flag is cleared before choosing, so metadata object types asked for during a
  // configuration are chosen once, after the outermost commit.
  if (std::exchange(metadata_object_types_owed_, false)) choose_metadata_object_types();
}

bool CaptureEngine::capture_session_exists() const {
  std::lock_guard lock(mutex_);
  // A queued set-up or teardown counts as a session, so stop still queues a teardown behind a
  // start whose set-up has not run yet.
  return capture_session_ || pending_set_ups_ > 0 || pending_teardowns_ > 0;
}

void CaptureEngine::note_capture_session_set_up_queued() {
  std::lock_guard lock(mutex_);
  ++pending_set_ups_;
}

void CaptureEngine::note_capture_session_set_up_ran() {
  std::lock_guard lock(mutex_);
  --pending_set_ups_;
}

void CaptureEngine::note_capture_session_teardown_queued() {
  std::lock_guard lock(mutex_);
  ++pending_teardowns_;
}

void CaptureEngine::note_capture_session_teardown_ran() {
  std::lock_guard lock(mutex_);
  --pending_teardowns_;
}

}  // namespace molk_zuzo
