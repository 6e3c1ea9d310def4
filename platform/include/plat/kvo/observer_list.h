#pragma once
// Handlers registered for one observable thing, called in registration order. Thread-safe:
// `notify` copies the list under a mutex and calls the handlers outside it, on the notifying
// thread, so a handler may add observers or invalidate its own observation. A handler whose
// observation is invalidated while it runs on another thread finishes that call.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <plat/kvo/observation.h>

namespace plat::kvo {

template <typename... Args>
class ObserverList {
 public:
  using Handler = std::function<void(const Args&...)>;

  ObserverList() = default;
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;

  [[nodiscard]] Observation add(Handler handler) {
    auto slot = std::make_shared<Slot>(std::move(handler));
    {
      std::lock_guard lock(state_->mutex);
      state_->slots.push_back(slot);
    }
    return Observation([weak_state = std::weak_ptr<State>(state_), slot] {
      slot->active = false;
      if (auto state = weak_state.lock()) {
        std::lock_guard lock(state->mutex);
        std::erase(state->slots, slot);
      }
    });
  }

  void notify(const Args&... args) const {
    std::vector<std::shared_ptr<Slot>> slots;
    {
      std::lock_guard lock(state_->mutex);
      slots = state_->slots;
    }
    for (const auto& slot : slots) {
      if (!slot->active) continue;
      if (const auto hold = take_hold()) hold();
      slot->handler(args...);
    }
  }

  // For test controls: the next handler call, of whichever notification comes first, runs `hold`
  // on the notifying thread once its observation was found valid, just before the handler. An
  // observation invalidated while `hold` runs still gets that call, as a handler already under
  // way on another thread does.
  void hold_next_call(std::function<void()> hold) {
    std::lock_guard lock(state_->mutex);
    state_->hold = std::move(hold);
  }

 private:
  struct Slot {
    explicit Slot(Handler h) : handler(std::move(h)) {}
    std::atomic<bool> active{true};
    const Handler handler;
  };
  struct State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
    std::function<void()> hold;
  };

  std::function<void()> take_hold() const {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->hold, nullptr);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace plat::kvo
