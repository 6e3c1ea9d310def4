#pragma once
// System sounds. Linux has none: a play request is recorded, makes no sound and returns at once.
// Thread-safe. A given completion is queued on the main queue.

#include <cstdint>
#include <functional>
#include <vector>

namespace plat::sound {

// A system sound by number, e.g. Id{1108} for the camera shutter.
enum class Id : uint32_t {};

void play_system(Id id, std::function<void()> done = {});

namespace sim {
// Every sound requested so far, in order.
std::vector<Id> played();
void reset();
}  // namespace sim

}  // namespace plat::sound
