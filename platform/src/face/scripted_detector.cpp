/*
 * A test detector: its answers come from a script when one is set, otherwise from a queue of
 * prepared answers, otherwise an empty face list. Each process call records its input and queues
 * its completion with its answer. deliver_locked posts the completions to the main queue in
 * submission order, all of them unless hold(true) is set, in which case release(n) lets out up to
 * n.
 */
#include <plat/face/scripted_detector.h>

#include <limits>
#include <optional>

#include <plat/dispatch/queue.h>

namespace plat::face {

std::shared_ptr<ScriptedDetector> ScriptedDetector::make() {
  return std::make_shared<ScriptedDetector>(Passkey{});
}

void ScriptedDetector::process(Input input, Completion completion) {
  std::shared_ptr<const std::function<Answer(const Input&)>> script;
  {
    std::lock_guard lock(mutex_);
    // The script is copied under the lock, so if answer_with replaces it during a run, this copy
    // stays alive.
    script = script_;
  }
  // The script runs unlocked, so it may itself call the detector's members.
  std::optional<Answer> scripted;
  if (script) scripted = (*script)(input);

  std::lock_guard lock(mutex_);
  // With no script and nothing prepared, the answer is an empty face list with no error.
  Answer answer = Answer::found({});
  if (scripted) {
    answer = std::move(*scripted);
  } else if (!prepared_.empty()) {
    answer = std::move(prepared_.front());
    prepared_.pop_front();
  }
  submitted_.push_back(std::move(input));
  waiting_.push_back({std::move(completion), std::move(answer)});
  // A budget of 0 delivers only when not held; while held, the answer waits for release.
  deliver_locked(0);
}

void ScriptedDetector::answer_with(std::function<Answer(const Input&)> script) {
  auto shared = script ? std::make_shared<const std::function<Answer(const Input&)>>(std::move(script))
                       : nullptr;
  std::lock_guard lock(mutex_);
  script_ = std::move(shared);
}

void ScriptedDetector::enqueue(Answer answer) {
  std::lock_guard lock(mutex_);
  prepared_.push_back(std::move(answer));
}

void ScriptedDetector::hold(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
  deliver_locked(0);
}

void ScriptedDetector::release(size_t n) {
  std::lock_guard lock(mutex_);
  deliver_locked(n);
}

size_t ScriptedDetector::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::vector<Input> ScriptedDetector::submitted() const {
  std::lock_guard lock(mutex_);
  return submitted_;
}

void ScriptedDetector::deliver_locked(size_t budget) {
  // Posting under the lock keeps the main queue's order equal to the submission order.
  if (!held_) budget = std::numeric_limits<size_t>::max();
  for (; budget > 0 && !waiting_.empty(); --budget) {
    Pending pending = std::move(waiting_.front());
    waiting_.pop_front();
    dispatch::Queue::main()->async([pending = std::move(pending)]() mutable {
      pending.completion(std::move(pending.answer.faces), std::move(pending.answer.error));
    });
  }
}

}  // namespace plat::face
