/*
 * Counts outstanding work on queues other than main, as a total and per label, under one mutex in
 * an Activity that is never destroyed. Queues call `activity_begin` when work is submitted and
 * `activity_end` when it is done. The total reaching zero wakes `sim::wait_idle`. The `sim`
 * functions expose the counts, and `pending_summary` adds the main loop's backlog and timer count
 * for diagnostics.
 */
#include "dispatch/activity.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <plat/dispatch/sim.h>

#include "dispatch/main_loop_state.h"

namespace plat::dispatch {
namespace detail {
namespace {

struct Activity {
  std::mutex mutex;
  std::condition_variable idle;
  // Equals the sum of the counts in `by_label`.
  long total = 0;
  // A std::map keeps labels sorted, so the summary lists them in label order.
  std::map<std::string, long> by_label;
};

Activity& activity() {
  static Activity* a = new Activity;
  return *a;
}

}  // namespace

void activity_begin(const std::string& label) {
  Activity& a = activity();
  std::lock_guard lock(a.mutex);
  ++a.total;
  ++a.by_label[label];
}

void activity_end(const std::string& label) {
  Activity& a = activity();
  std::lock_guard lock(a.mutex);
  // A label whose count drops to zero is erased, so only labels with work stay in the map and the
  // summary.
  if (--a.by_label[label] == 0) a.by_label.erase(label);
  // `notify_all` wakes every waiter in `wait_idle`.
  if (--a.total == 0) a.idle.notify_all();
}

std::string activity_summary() {
  Activity& a = activity();
  std::lock_guard lock(a.mutex);
  std::string text;
  for (const auto& [label, count] : a.by_label) {
    text += label + ": " + std::to_string(count) + "\n";
  }
  return text;
}

long activity_count(const std::string& label) {
  Activity& a = activity();
  std::lock_guard lock(a.mutex);
  const auto found = a.by_label.find(label);
  return found == a.by_label.end() ? 0 : found->second;
}

}  // namespace detail

namespace sim {

bool wait_idle(double real_timeout_seconds) {
  detail::Activity& a = detail::activity();
  std::unique_lock lock(a.mutex);
  // The predicate form returns true at once when nothing is counted, and false only if the timeout
  // passes with work still counted.
  return a.idle.wait_for(lock, std::chrono::duration<double>(real_timeout_seconds),
                         [&] { return a.total == 0; });
}

bool all_idle() {
  detail::Activity& a = detail::activity();
  std::lock_guard lock(a.mutex);
  // The loop mutex is taken inside the activity mutex here. Timers on the main loop are not
  // counted as busy.
  return a.total == 0 && detail::main_loop_backlog() == 0;
}

long pending_work(const std::string& label) { return detail::activity_count(label); }

std::string pending_summary() {
  std::string text = detail::activity_summary();
  text += "main queue: " + std::to_string(detail::main_loop_backlog()) + " item(s), " +
          std::to_string(detail::main_loop_timer_count()) + " timer(s)\n";
  return text;
}

}  // namespace sim
}  // namespace plat::dispatch
