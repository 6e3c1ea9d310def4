#pragma once
// Bookkeeping of running animations (internal). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <plat/dispatch/timer.h>
#include <plat/ui/layer.h>

namespace plat::ui::detail {

struct Animation {
  std::function<void(bool)> done;
  std::vector<std::weak_ptr<Layer>> layers;  // layers it was added to
  std::shared_ptr<dispatch::Timer> timer;
  bool interrupted = false;  // removed from some layer
  bool ended = false;
};

struct AnimationAccess {
  // Inside `animate`'s changes: adds the current animation of `key` to `layer`. Otherwise nothing.
  static void note_change(Layer& layer, const char* key);
  // Ends every animation of the layer early (see Layer::remove_all_animations).
  static void remove_all(Layer& layer);
  static std::vector<std::string> keys(const Layer& layer);
  // Takes `animation` off the layer's list.
  static void forget(Layer& layer, const std::shared_ptr<Animation>& animation);
  static bool runs(const Layer& layer, const std::shared_ptr<Animation>& animation);
};

}  // namespace plat::ui::detail
