/*
 * Checks thread contracts. Each breach is reported through report_misuse, with where the caller
 * runs, and the check then returns instead of stopping the call. ExclusiveSection marks its
 * occupant with an atomic thread id; the empty id means free.
 */
#include <plat/dispatch/thread_check.h>

#include <string>

#include <plat/dispatch/main_loop.h>

#include "dispatch/misuse.h"

namespace plat::dispatch {
namespace {

// Where the calling thread is: "queue '<label>'" or "a thread outside any queue".
std::string calling_place() {
  const QueueRef queue = current_queue();
  return queue ? "queue '" + queue->label() + "'" : std::string("a thread outside any queue");
}

void report_broken(std::string_view contract, const std::string& what) {
  detail::report_misuse("thread contract broken: " + std::string(contract) + ": " + what);
}

}  // namespace

namespace detail {

void require_main_thread(std::string_view contract) {
  if (!is_main_thread()) {
    report_broken(contract, "called off the main thread, on " + calling_place());
  }
}

void require_queue(const SpecificKey& key, std::string_view contract) {
  if (!current_queue_has(key)) {
    report_broken(contract, "called on " + calling_place() + ", not on a queue carrying its key");
  }
}

}  // namespace detail

ExclusiveSection* ExclusiveSection::checked_enter(std::string_view contract) {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id expected{};
  // Succeeds only when no thread is inside. On failure `expected` holds the occupant, which tells
  // a re-entry from a concurrent entry.
  if (occupant_.compare_exchange_strong(expected, self)) return this;
  report_broken(contract, expected == self ? "entered again from inside itself"
                                           : "entered while another thread is inside");
  return nullptr;
}

ExclusiveSection::Entry::~Entry() {
  // Only an Entry that actually entered clears the occupant.
  if (held_ != nullptr) held_->occupant_.store(std::thread::id{});
}

}  // namespace plat::dispatch
