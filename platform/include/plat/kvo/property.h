#pragma once
// An observable property: a value under a small mutex plus its observers. Thread-safe. `set`
// stores the value, then calls every observer with it on the setting thread, outside the lock,
// after each set (also when the value did not change).

#include <functional>
#include <mutex>

#include <plat/kvo/observation.h>
#include <plat/kvo/observer_list.h>

namespace plat::kvo {

template <typename T>
class Property {
 public:
  explicit Property(T initial = T{}) : value_(std::move(initial)) {}
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T value) {
    {
      std::lock_guard lock(mutex_);
      value_ = value;
    }
    observers_.notify(value);
  }

  // Calls `handler(new_value)` for each later `set`, until the observation ends.
  [[nodiscard]] Observation observe(std::function<void(const T& new_value)> handler) {
    return observers_.add(std::move(handler));
  }

  // For test controls: see ObserverList::hold_next_call.
  void hold_next_notice(std::function<void()> hold) { observers_.hold_next_call(std::move(hold)); }

 private:
  mutable std::mutex mutex_;
  T value_;
  ObserverList<T> observers_;
};

}  // namespace plat::kvo
