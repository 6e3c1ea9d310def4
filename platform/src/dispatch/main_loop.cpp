/*
 * Runs the main loop, which one thread adopts: a deque of posted items and a heap of timers and
 * delayed items keyed by media time, both in a Loop that is never destroyed, under one mutex, plus
 * an eventfd that wakes the loop. Any thread can post or schedule through the `detail` functions,
 * which push under the lock and then write to the eventfd. Only the adopting thread runs turns;
 * each turn runs the items queued when it began and then every heap entry due at the current media
 * time. `run`, `pump`, `run_until`, `drain` and `advance` repeat turns and differ in how they
 * wait: they poll the eventfd with a timeout up to the next real deadline, or in virtual time they
 * move the clock from deadline to deadline. `MainLoop::adopt` must come first, because
 * `Queue::main` and posting abort before it.
 */
#include <plat/dispatch/main_loop.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sys/eventfd.h>

#include <plat/clock/clock.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>
#include <plat/dispatch/sim.h>
#include <plat/dispatch/timer.h>

#include "clock/virtual_clock.h"
#include "dispatch/current_queue_stack.h"
#include "dispatch/main_loop_state.h"
#include "dispatch/misuse.h"

namespace plat::dispatch {

struct TimerAccess {
  // Runs one tick unless the timer was invalidated; false when it did not run.
  static bool fire(Timer& timer) {
    // An invalidated timer is skipped, and a timer that does not repeat is invalidated after its
    // single tick.
    if (!timer.valid_.load()) return false;
    timer.tick_(timer);
    if (!timer.repeats_) timer.valid_.store(false);
    return true;
  }
  static bool repeats(const Timer& timer) { return timer.repeats_; }
};

namespace {

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "dispatch: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

using RealClock = std::chrono::steady_clock;

double seconds_since(RealClock::time_point start) {
  return std::chrono::duration<double>(RealClock::now() - start).count();
}

struct TimerEntry {
  double deadline = 0;
  uint64_t order = 0;
  // Exactly one of `timer` and `once` is set; `run_due_timers` tests `timer` to tell them apart.
  std::shared_ptr<Timer> timer;  // a timer, or
  std::function<void()> once;    // one delayed item
};

// Heap order: earliest deadline first, then scheduling order.
bool later(const TimerEntry& a, const TimerEntry& b) {
  // The std heap keeps its greatest element on top, so comparing with `later` puts the earliest
  // entry there. Example: two entries at deadline 5.0 with orders 3 and 1; `later(order 3, order
  // 1)` is true, so order 1 runs first.
  return a.deadline != b.deadline ? a.deadline > b.deadline : a.order > b.order;
}

class MainQueue final : public Queue {
 public:
  MainQueue() : Queue("main", Attributes{QoS::user_interactive, false, nullptr}, true) {}

  void async(std::function<void()> work) override { detail::main_loop_post(std::move(work)); }

  void async_after(double seconds, std::function<void()> work) override {
    if (seconds <= 0) {
      async(std::move(work));
    } else {
      // Delayed main items go onto the timer heap in media time, so they follow virtual time like
      // timers.
      detail::main_loop_add_once(clock::media_now() + seconds, std::move(work));
    }
  }

  void sync(const std::function<void()>& work) override {
    // If misuse does not abort, `sync` goes on: on the main thread it runs inline, and on any
    // other thread it posts the block and blocks until the loop has run it.
    detail::report_misuse("sync onto the main queue is not supported: nothing may wait for it");
    if (is_main_thread()) {
      detail::CurrentQueueScope scope(*this);
      work();
      return;
    }
    Semaphore done;
    // Capturing by reference works because `sync` returns only after `done` is signalled, which
    // happens after `work` has finished.
    async([&] {
      work();
      done.signal();
    });
    done.wait();
  }
};

struct Loop {
  std::mutex adopt_mutex;
  // This stays the default id until `adopt`, so `is_main_thread` is false on every thread before
  // then.
  std::atomic<std::thread::id> main_thread{};
  // Published once by `adopt` and never freed.
  std::atomic<QueueRef*> main_queue{nullptr};
  // Stays -1 until `adopt`, and `wake` does nothing while it is.
  int event_fd = -1;
  std::atomic<bool> stop_requested{false};

  std::mutex mutex;  // guards the members below
  std::deque<std::function<void()>> items;
  std::vector<TimerEntry> timers;  // a heap ordered by `later`
  uint64_t next_order = 0;
};

// Never destroyed: other threads may post to main while the process exits.
Loop& loop() {
  static Loop* l = new Loop;
  return *l;
}

void wake() {
  const int fd = loop().event_fd;
  if (fd < 0) return;
  const uint64_t one = 1;
  // Each write adds to the eventfd counter, and a single read clears it, so several wakes before
  // the loop polls coalesce into one.
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
}

// Waits until the loop is woken or `seconds` passed (none: no limit).
void wait_for_wakeup(std::optional<double> seconds) {
  int timeout_ms = -1;
  // Negative waits become 0 ms and waits are capped at one hour; rounding up keeps a short wait
  // such as 0.0004 s at 1 ms rather than 0.
  if (seconds) timeout_ms = static_cast<int>(std::ceil(std::clamp(*seconds, 0.0, 3600.0) * 1000));
  pollfd descriptor{loop().event_fd, POLLIN, 0};
  if (poll(&descriptor, 1, timeout_ms) > 0) {
    uint64_t count;
    // Reading clears the counter, so the next poll blocks until another write.
    [[maybe_unused]] ssize_t got = read(loop().event_fd, &count, sizeof count);
  }
}

void require_main(const char* call) {
  if (!is_main_thread()) {
    std::fprintf(stderr, "dispatch: MainLoop::%s called off the main thread\n", call);
    fatal("the main loop is run only by the thread that adopted it");
  }
}

void push_timer_locked(TimerEntry entry) {
  Loop& l = loop();
  // The order is set on every push, so a repeating timer pushed again goes after entries already
  // scheduled for the same deadline.
  entry.order = l.next_order++;
  l.timers.push_back(std::move(entry));
  std::push_heap(l.timers.begin(), l.timers.end(), later);
}

void add_timer_entry(TimerEntry entry) {
  // Called only for its abort before adoption.
  Queue::main();  // aborts before adoption
  {
    std::lock_guard lock(loop().mutex);
    push_timer_locked(std::move(entry));
  }
  wake();
}

// The earliest deadline of a live timer or delayed item; drops invalidated timers on the way.
std::optional<double> next_deadline() {
  Loop& l = loop();
  // Pruned timers are moved here and destroyed when the function returns, after the lock is
  // released.
  std::vector<TimerEntry> dropped;
  std::optional<double> deadline;
  {
    std::lock_guard lock(l.mutex);
    // Only the top of the heap is pruned. Invalid timers deeper down stay until they reach the
    // top, or until `fire` skips them.
    while (!l.timers.empty() && l.timers.front().timer && !l.timers.front().timer->is_valid()) {
      std::pop_heap(l.timers.begin(), l.timers.end(), later);
      dropped.push_back(std::move(l.timers.back()));
      l.timers.pop_back();
    }
    if (!l.timers.empty()) deadline = l.timers.front().deadline;
  }
  return deadline;
}

void run_due_timers(double now) {
  Loop& l = loop();
  for (;;) {
    TimerEntry entry;
    {
      std::lock_guard lock(l.mutex);
      // Entries pushed during this call, such as delayed items added by a tick, also run in this
      // call if they are already due.
      if (l.timers.empty() || l.timers.front().deadline > now) return;
      std::pop_heap(l.timers.begin(), l.timers.end(), later);
      entry = std::move(l.timers.back());
      l.timers.pop_back();
    }
    if (!entry.timer) {
      // Runs without the lock, so the item may post or schedule more work.
      entry.once();
      continue;
    }
    if (!TimerAccess::fire(*entry.timer) || !TimerAccess::repeats(*entry.timer)) continue;
    const double interval = entry.timer->interval();
    double next = entry.deadline + interval;
    // Missed ticks are skipped, not replayed. Example: interval 1, deadline 10, now 12.5; next is
    // 11, ceil(1.5) = 2, so the next deadline is 13.
    if (next <= now) next += std::ceil((now - next) / interval) * interval;
    // This catches `now` landing on a tick exactly. Example: deadline 10, now 12; next is 11 + 1 =
    // 12, still not later than now, so it becomes 13. The next deadline is therefore always later
    // than `now`, and the loop ends.
    if (next <= now) next += interval;
    entry.deadline = next;
    std::lock_guard lock(l.mutex);
    push_timer_locked(std::move(entry));
  }
}

std::optional<double> delay_to_next_timer() {
  const auto deadline = next_deadline();
  if (!deadline) return std::nullopt;
  // An overdue deadline gives 0, not a negative delay.
  return std::max(0.0, *deadline - clock::media_now());
}

// The real-time wait before the next timer is due (none in virtual time: only moves of the
// clock, which wake the loop, make timers due).
std::optional<double> real_wait_for_timers() {
  if (clock::sim::is_virtual_time()) return std::nullopt;
  return delay_to_next_timer();
}

std::size_t backlog() {
  std::lock_guard lock(loop().mutex);
  return loop().items.size();
}

// Turns for `seconds` of real time, sleeping on the wake-up descriptor between turns.
void pump_for(double seconds) {
  const auto start = RealClock::now();
  for (;;) {
    MainLoop::run_one_turn();
    const double remaining = seconds - seconds_since(start);
    if (remaining <= 0) return;
    // The loop sleeps only when nothing is queued; otherwise it starts the next turn at once.
    if (backlog() == 0) {
      const auto timer_wait = real_wait_for_timers();
      wait_for_wakeup(timer_wait ? std::min(*timer_wait, remaining) : remaining);
    }
  }
}

}  // namespace

bool is_main_thread() { return loop().main_thread.load() == std::this_thread::get_id(); }

void MainLoop::adopt() {
  Loop& l = loop();
  std::lock_guard lock(l.adopt_mutex);
  const auto owner = l.main_thread.load();
  // Calling `adopt` again from the owning thread does nothing.
  if (owner == std::this_thread::get_id()) return;
  if (owner != std::thread::id{}) fatal("MainLoop::adopt called from a second thread");
  l.event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (l.event_fd < 0) fatal("MainLoop::adopt could not create its wake-up descriptor");
  // Every move of virtual time, from any thread, writes to the eventfd, so a loop waiting with no
  // timeout wakes to run newly due timers.
  clock::detail::add_advance_listener([] { wake(); });
  l.main_queue.store(new QueueRef(std::make_shared<MainQueue>()));
  // The thread id is stored after the queue is published, so once `is_main_thread` is true,
  // `Queue::main` succeeds.
  l.main_thread.store(std::this_thread::get_id());
}

void MainLoop::run() {
  require_main("run");
  Loop& l = loop();
  while (!l.stop_requested.load()) {
    run_one_turn();
    // Checked again so that a `stop` called by a block in this turn takes effect before any wait.
    if (l.stop_requested.load()) break;
    if (backlog() == 0) wait_for_wakeup(real_wait_for_timers());
  }
  // Cleared on exit so `run` can be called again; a `stop` requested before `run` makes it return
  // after one turn.
  l.stop_requested.store(false);
}

void MainLoop::stop() {
  loop().stop_requested.store(true);
  wake();
}

int MainLoop::wakeup_fd() {
  require_main("wakeup_fd");
  return loop().event_fd;
}

std::optional<double> MainLoop::pump(double max_seconds) {
  require_main("pump");
  uint64_t count;
  // The eventfd is nonblocking, so this read consumes any pending wake, or fails harmlessly when
  // there is none.
  [[maybe_unused]] ssize_t got = read(loop().event_fd, &count, sizeof count);
  const auto start = RealClock::now();
  do {
    run_one_turn();
  } while (backlog() > 0 && seconds_since(start) < max_seconds);
  // A fresh write keeps the descriptor readable, so the host's poll returns for the remaining
  // items.
  if (backlog() > 0) wake();  // out of time: the host comes back for the rest
  // Returns the media seconds until the next heap entry, or none when the heap is empty.
  return delay_to_next_timer();
}

void MainLoop::run_one_turn() {
  require_main("run_one_turn");
  Loop& l = loop();
  // The main queue is current for the whole turn, so `current_queue` on the main thread returns it
  // while items and timers run.
  detail::CurrentQueueScope scope(**l.main_queue.load());
  // The count is fixed when the turn starts: items posted during the turn wait for the next one,
  // so a block that reposts itself cannot keep timers from running.
  for (std::size_t n = backlog(); n > 0; --n) {
    std::function<void()> work;
    {
      std::lock_guard lock(l.mutex);
      if (l.items.empty()) break;  // a nested turn ran them
      work = std::move(l.items.front());
      l.items.pop_front();
    }
    work();
  }
  // Due timers are read against one media time, taken after the items have run.
  run_due_timers(clock::media_now());
}

void MainLoop::drain() {
  require_main("drain");
  // Repeats turns until the deque is empty. Timers run only if due, and future ones are not waited
  // for; items that keep reposting keep this loop going.
  do {
    run_one_turn();
  } while (backlog() > 0);
}

bool MainLoop::run_until(const std::function<bool()>& predicate, double real_timeout_seconds) {
  require_main("run_until");
  // With no wake to wait for, background changes are polled for every millisecond or sooner, down
  // to an earlier timer or the remaining timeout.
  constexpr double kPoll = 0.001;  // background state changes do not wake the loop
  const auto start = RealClock::now();
  for (;;) {
    if (predicate()) return true;
    run_one_turn();
    if (predicate()) return true;
    const double remaining = real_timeout_seconds - seconds_since(start);
    if (remaining <= 0) {
      std::fprintf(stderr, "MainLoop::run_until: no success after %g s; pending work:\n%s",
                   real_timeout_seconds, sim::pending_summary().c_str());
      return false;
    }
    if (backlog() == 0) {
      const auto timer_wait = real_wait_for_timers();
      wait_for_wakeup(std::min({kPoll, remaining, timer_wait.value_or(kPoll)}));
    }
  }
}

void MainLoop::advance(double seconds) {
  require_main("advance");
  if (!clock::sim::is_virtual_time()) {
    // In real time, `advance` runs the loop for `seconds` of wall-clock time.
    pump_for(seconds);
    return;
  }
  // The target is fixed before any draining; negative durations move nothing.
  const double target = clock::media_now() + std::max(0.0, seconds);
  drain();
  // The clock steps to each heap deadline up to the target and drains after each step, so entries
  // scheduled by earlier ticks are also reached. Example: timers at +1 and +3 and `advance(5)`
  // step to 1, 3 and then 5.
  for (auto next = next_deadline(); next && *next <= target; next = next_deadline()) {
    // `advance_to` ignores a deadline that is not later than now; such an overdue entry is run by
    // the next drain.
    clock::detail::advance_to(*next);
    drain();
  }
  clock::detail::advance_to(target);
  drain();
}

QueueRef Queue::main() {
  QueueRef* ref = loop().main_queue.load();
  // Aborts instead of returning an empty reference.
  if (ref == nullptr) fatal("Queue::main() used before MainLoop::adopt()");
  return *ref;
}

namespace detail {

void main_loop_post(std::function<void()> work) {
  Queue::main();  // aborts before adoption
  {
    std::lock_guard lock(loop().mutex);
    loop().items.push_back(std::move(work));
  }
  wake();
}

void main_loop_add_timer(double deadline, std::shared_ptr<Timer> timer) {
  // The order is assigned in `push_timer_locked`.
  add_timer_entry(TimerEntry{deadline, 0, std::move(timer), {}});
}

void main_loop_add_once(double deadline, std::function<void()> work) {
  add_timer_entry(TimerEntry{deadline, 0, nullptr, std::move(work)});
}

std::size_t main_loop_backlog() { return backlog(); }

std::size_t main_loop_timer_count() {
  std::lock_guard lock(loop().mutex);
  // Counts every entry on the heap, invalidated timers not yet pruned included.
  return loop().timers.size();
}

}  // namespace detail
}  // namespace plat::dispatch
