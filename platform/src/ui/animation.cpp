/*
 * Records which layers and keys each `animate` call touches, and ends the animation when its timer
 * fires or when every layer it touched has had its animations removed. `animate` pushes a new
 * Animation onto `recording` and runs the changes; each view setter's note_change then adds a
 * (key, animation) entry to the layer and adds the layer to the animation. While the animation
 * runs, the `running` set and the layers' entries hold it, and the timer holds only a weak
 * pointer. The done callback is posted to the main queue, so it runs later, not inside the call
 * that ended the animation.
 */
#include <plat/ui/animation.h>

#include <algorithm>
#include <set>
#include <vector>

#include <plat/dispatch/queue.h>

#include "ui/animation_state.h"
#include "ui/main_thread.h"

namespace plat::ui {
namespace detail {
namespace {

// Main thread only: the animations whose changes are being recorded (innermost last), and the
// animations still running, which this list keeps alive until they end.
std::vector<std::shared_ptr<Animation>> recording;
std::set<std::shared_ptr<Animation>> running;

void queue_done(const std::shared_ptr<Animation>& animation, bool finished) {
  // With no callback set, nothing is posted.
  if (!animation->done) return;
  dispatch::Queue::main()->async([done = std::move(animation->done), finished] { done(finished); });
}

void detach_from_layers(const std::shared_ptr<Animation>& animation) {
  for (const auto& weak : animation->layers) {
    if (const auto layer = weak.lock()) AnimationAccess::forget(*layer, animation);
  }
}

// Ends an animation whose time has come.
void complete(const std::shared_ptr<Animation>& animation) {
  // The ended flag stops a timer that fires after remove_all already ended the animation from
  // posting done a second time.
  if (animation->ended) return;
  animation->ended = true;
  detach_from_layers(animation);
  // Erasing from `running` drops the set's reference; the strong pointer the timer callback locked
  // keeps the animation alive until this returns.
  running.erase(animation);
  queue_done(animation, !animation->interrupted);
}

// A layer that has been destroyed counts as not running the animation, so only live layers that
// still list it keep it going.
bool runs_on_some_layer(const std::shared_ptr<Animation>& animation) {
  return std::any_of(animation->layers.begin(), animation->layers.end(), [&](const auto& weak) {
    const auto layer = weak.lock();
    return layer && AnimationAccess::runs(*layer, animation);
  });
}

}  // namespace

void AnimationAccess::note_change(Layer& layer, const char* key) {
  // Outside any `animate` changes block the list is empty and nothing is recorded; nested calls
  // attribute the change to the innermost animation.
  if (recording.empty()) return;
  const std::shared_ptr<Animation>& animation = recording.back();
  // A repeated change of the same key within one animation adds no second entry; for example,
  // calling set_frame twice adds "position" and "bounds" once each.
  const bool known = std::any_of(layer.animations_.begin(), layer.animations_.end(),
                                 [&](const Layer::Running& r) { return r.animation == animation && r.key == key; });
  if (known) return;
  layer.animations_.push_back({key, animation});
  // The layer is listed once per animation however many keys it changes, compared by address
  // through the weak pointers.
  const bool listed = std::any_of(animation->layers.begin(), animation->layers.end(),
                                  [&](const auto& weak) { return weak.lock().get() == &layer; });
  if (!listed) animation->layers.push_back(layer.weak_from_this());
}

void AnimationAccess::remove_all(Layer& layer) {
  // Each distinct animation is collected before the list is cleared, since one animation may hold
  // several keys on this layer.
  std::vector<std::shared_ptr<Animation>> removed;
  for (const auto& r : layer.animations_) {
    if (std::find(removed.begin(), removed.end(), r.animation) == removed.end())
      removed.push_back(r.animation);
  }
  layer.animations_.clear();
  for (const auto& animation : removed) {
    // The animation is marked interrupted even when it keeps running elsewhere, so its eventual
    // completion reports false.
    animation->interrupted = true;
    // An animation still present on another layer is left to its timer; only the removal from its
    // last layer ends it early.
    if (animation->ended || runs_on_some_layer(animation)) continue;
    animation->ended = true;
    if (animation->timer) animation->timer->invalidate();
    running.erase(animation);
    queue_done(animation, false);
  }
}

std::vector<std::string> AnimationAccess::keys(const Layer& layer) {
  std::vector<std::string> keys;
  for (const auto& r : layer.animations_) keys.push_back(r.key);
  return keys;
}

void AnimationAccess::forget(Layer& layer, const std::shared_ptr<Animation>& animation) {
  std::erase_if(layer.animations_, [&](const Layer::Running& r) { return r.animation == animation; });
}

bool AnimationAccess::runs(const Layer& layer, const std::shared_ptr<Animation>& animation) {
  return std::any_of(layer.animations_.begin(), layer.animations_.end(),
                     [&](const Layer::Running& r) { return r.animation == animation; });
}

}  // namespace detail

void animate(double seconds, const std::function<void()>& changes, std::function<void(bool)> done) {
  detail::require_main("animate");
  auto animation = std::make_shared<detail::Animation>();
  animation->done = std::move(done);
  // While `changes` runs, this animation is on top of `recording`, so setters inside it register
  // with it; a null `changes` registers nothing.
  detail::recording.push_back(animation);
  if (changes) changes();
  detail::recording.pop_back();

  // Nothing animatable changed, so the animation ends at once with done(true) and no timer is
  // made.
  if (animation->layers.empty()) {
    animation->ended = true;
    detail::queue_done(animation, true);
    return;
  }
  detail::running.insert(animation);
  std::weak_ptr<detail::Animation> weak = animation;
  // The timer holds only a weak pointer; if the animation has already been released when it fires,
  // nothing happens.
  animation->timer = dispatch::Timer::schedule(seconds, false, [weak](dispatch::Timer&) {
    if (const auto a = weak.lock()) detail::complete(a);
  });
}

}  // namespace plat::ui
