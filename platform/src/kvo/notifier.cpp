/*
 * Key-filtered change notification over one observer list: every observer gets each will/did
 * change, and its wrapper passes on only those whose key equals its own.
 */
#include <plat/kvo/notifier.h>

namespace plat::kvo {

void Notifier::will_change(std::string_view key) const { observers_.notify(key, Phase::will_change); }

void Notifier::did_change(std::string_view key) const { observers_.notify(key, Phase::did_change); }

Observation Notifier::observe(std::string key, std::function<void(Phase)> handler) {
  return observers_.add(
      [key = std::move(key), handler = std::move(handler)](std::string_view changed, Phase phase) {
        // The key is owned by the wrapper and compared by exact string equality.
        if (changed == key) handler(phase);
      });
}

}  // namespace plat::kvo
