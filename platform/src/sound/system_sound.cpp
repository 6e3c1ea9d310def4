/*
 * Records each requested system sound id in a process-wide list and posts the optional completion
 * to the main queue. Tests read the list with sim::played, which returns a copy, and clear it with
 * sim::reset.
 */
#include <plat/sound/system_sound.h>

#include <mutex>

#include <plat/dispatch/queue.h>

namespace plat::sound {

namespace {

struct Record {
  std::mutex mutex;
  std::vector<Id> played;
};

Record& record() {
  static Record& r = *new Record;
  return r;
}

}  // namespace

void play_system(Id id, std::function<void()> done) {
  {
    std::lock_guard lock(record().mutex);
    record().played.push_back(id);
  }
  // The completion runs later on the main queue, never inside this call.
  if (done) dispatch::Queue::main()->async(std::move(done));
}

namespace sim {

std::vector<Id> played() {
  std::lock_guard lock(record().mutex);
  return record().played;
}

void reset() {
  std::lock_guard lock(record().mutex);
  record().played.clear();
}

}  // namespace sim
}  // namespace plat::sound
