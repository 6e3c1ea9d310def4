#pragma once
// A face detector whose answers come from a script, for tests of code that uses the detector.
//
// The answer to each submission is chosen when it is submitted, on the caller's thread: the
// answer function if one is set, else the next prepared answer, else an empty list of faces.
// Answers are delivered on the main queue with `async`, in submission order, never inside
// `process`. While held, answers wait (in order) until `release` lets them go.
//
// Thread-safe: every member may be called from any thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <plat/face/detector.h>

namespace plat::face {

class ScriptedDetector final : public Detector {
 public:
  static std::shared_ptr<ScriptedDetector> make();

  void process(Input input, Completion completion) override;

  // Answers every later submission with `script(input)`; an empty function turns it off.
  void answer_with(std::function<Answer(const Input&)> script);
  // Adds a prepared answer, used once, in order, while no answer function is set.
  void enqueue(Answer answer);
  // Held: answers wait instead of going to the main queue. Letting go delivers the waiting ones.
  void hold(bool held);
  // Delivers the `n` oldest waiting answers (fewer if fewer wait) even while held.
  void release(size_t n);
  // Number of answers waiting.
  size_t waiting() const;
  // Every input submitted so far, in order.
  std::vector<Input> submitted() const;

  struct Passkey {
   private:
    Passkey() = default;
    friend class ScriptedDetector;
  };
  explicit ScriptedDetector(Passkey) {}

 private:
  struct Pending {
    Completion completion;
    Answer answer;
  };
  // Posts the deliverable head of `waiting_` to the main queue. REQUIRES: mutex_ held.
  void deliver_locked(size_t budget);

  mutable std::mutex mutex_;
  std::shared_ptr<const std::function<Answer(const Input&)>> script_;
  std::deque<Answer> prepared_;
  std::deque<Pending> waiting_;
  std::vector<Input> submitted_;
  bool held_ = false;
};

}  // namespace plat::face
