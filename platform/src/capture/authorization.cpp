/*
 * Simulated camera and microphone permission: a status per media type, authorized for both at
 * first, and a policy saying how a not_determined request is settled. grant and deny settle at
 * once and store the result; hold parks the completion until sim::answer settles every held
 * request of that media. Completions run on one serial queue, never on the caller's thread.
 */
#include <plat/capture/authorization.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <plat/capture/sim.h>
#include <plat/dispatch/queue.h>

#include "capture/sim_state.h"

namespace plat::capture {

namespace {

struct Request {
  media::MediaType media;
  std::function<void(bool)> completion;
};

struct State {
  std::mutex mutex;
  std::map<media::MediaType, AuthStatus> status{{media::MediaType::video, AuthStatus::authorized},
                                                {media::MediaType::audio, AuthStatus::authorized}};
  std::map<media::MediaType, sim::AccessPolicy> policy;
  std::vector<Request> held;
};

State& state() {
  // Never destroyed, so calls made during process exit still find the state.
  static State& s = *new State;
  return s;
}

dispatch::QueueRef answer_queue() {
  // Kept for the life of the process, so an answer queued at exit still has its queue.
  static const auto* const queue =
      new dispatch::QueueRef(dispatch::Queue::serial("plat.capture.authorization"));
  return *queue;
}

void deliver(std::function<void(bool)> completion, bool granted) {
  if (completion) answer_queue()->async([completion = std::move(completion), granted] {
    completion(granted);
  });
}

}  // namespace

AuthStatus authorization_status(media::MediaType media) {
  std::lock_guard lock(state().mutex);
  // Reading with [] adds an entry for a media type not yet in the map.
  return state().status[media];
}

void request_access(media::MediaType media, std::function<void(bool granted)> completion) {
  bool granted = false;
  {
    std::lock_guard lock(state().mutex);
    const AuthStatus status = state().status[media];
    if (status != AuthStatus::not_determined) {
      granted = status == AuthStatus::authorized;
    } else {
      const auto policy = state().policy.count(media) ? state().policy[media]
                                                      : sim::AccessPolicy::grant;
      if (policy == sim::AccessPolicy::hold) {
        state().held.push_back({media, std::move(completion)});
        // A held request leaves the status at not_determined until sim::answer settles it.
        return;
      }
      granted = policy == sim::AccessPolicy::grant;
      state().status[media] = granted ? AuthStatus::authorized : AuthStatus::denied;
    }
  }
  // Delivery is queued after the lock is released, so a completion that asks again cannot block on
  // the mutex.
  deliver(std::move(completion), granted);
}

namespace sim {

void set_authorization(media::MediaType media, AuthStatus status) {
  std::lock_guard lock(state().mutex);
  state().status[media] = status;
}

void set_access_policy(media::MediaType media, AccessPolicy policy) {
  std::lock_guard lock(state().mutex);
  state().policy[media] = policy;
}

std::vector<media::MediaType> pending_requests() {
  std::lock_guard lock(state().mutex);
  std::vector<media::MediaType> pending;
  for (const auto& request : state().held) pending.push_back(request.media);
  return pending;
}

void answer(media::MediaType media, bool granted) {
  std::vector<Request> answered;
  {
    std::lock_guard lock(state().mutex);
    auto& held = state().held;
    for (auto it = held.begin(); it != held.end();) {
      if (it->media == media) {
        answered.push_back(std::move(*it));
        it = held.erase(it);
      } else {
        ++it;
      }
    }
    // The status is stored even when nothing was held, so later requests of this media get the
    // same answer at once.
    state().status[media] = granted ? AuthStatus::authorized : AuthStatus::denied;
  }
  for (auto& request : answered) deliver(std::move(request.completion), granted);
}

}  // namespace sim

void sim_state::reset_authorization() {
  std::lock_guard lock(state().mutex);
  state().status = {{media::MediaType::video, AuthStatus::authorized},
                    {media::MediaType::audio, AuthStatus::authorized}};
  state().policy.clear();
  // Held requests are dropped without their completions ever being called.
  state().held.clear();
}

}  // namespace plat::capture
