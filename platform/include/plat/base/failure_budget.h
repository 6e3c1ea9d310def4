#pragma once
// A number of injected failures still to happen, for the layer's test controls: `arm(n)` makes
// the next n `take()` calls answer true. Thread-safe; each armed failure is used exactly once.

#include <atomic>

namespace plat::base {

class FailureBudget {
 public:
  // Negative counts arm nothing.
  void arm(int n) { left_.store(n > 0 ? n : 0); }
  // True when a failure was pending; uses it up.
  bool take() {
    int n = left_.load();
    while (n > 0) {
      if (left_.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
  }

 private:
  std::atomic<int> left_{0};
};

}  // namespace plat::base
