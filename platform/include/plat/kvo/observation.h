#pragma once
// The registration of one key-value observer. Move-only; invalidates itself on destruction.
// `invalidate` may be called from any thread and waits for no one: after it returns no new call
// of the handler starts, while a call already running on another thread may finish.

#include <functional>
#include <utility>

namespace plat::kvo {

class Observation {
 public:
  Observation() = default;
  // `cancel` runs once, on invalidation or destruction.
  explicit Observation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Observation(Observation&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Observation& operator=(Observation&& other) noexcept {
    if (this != &other) {
      invalidate();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Observation(const Observation&) = delete;
  Observation& operator=(const Observation&) = delete;
  ~Observation() { invalidate(); }

  void invalidate() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool is_valid() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

}  // namespace plat::kvo
