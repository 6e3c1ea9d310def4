#pragma once
// Announcements of changes by key, for values that are not `Property` members: the owner calls
// `will_change(key)` before and `did_change(key)` after changing the value. Observers of that
// key are called synchronously on the announcing thread. Thread-safe.

#include <functional>
#include <string>
#include <string_view>

#include <plat/kvo/observation.h>
#include <plat/kvo/observer_list.h>

namespace plat::kvo {

enum class Phase { will_change, did_change };

class Notifier {
 public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  void will_change(std::string_view key) const;
  void did_change(std::string_view key) const;
  [[nodiscard]] Observation observe(std::string key, std::function<void(Phase)> handler);

 private:
  ObserverList<std::string_view, Phase> observers_;
};

}  // namespace plat::kvo
