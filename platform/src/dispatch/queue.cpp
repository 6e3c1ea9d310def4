/*
 * Implements the parts common to all queues: factories for serial and concurrent queues, the five
 * global queues (created once and never destroyed), delayed `async` for queues other than main,
 * and queue-specific keys. Keys are held by address in a set that each queue owns through `keys_`
 * behind its own mutex. `current_queue_has` checks the calling thread's innermost queue and then
 * each queue along its target chain. `current_queue` returns that innermost queue, or null on a
 * thread running no block.
 */
#include <plat/dispatch/queue.h>

#include <array>
#include <mutex>
#include <set>

#include <plat/clock/clock.h>

#include "dispatch/concurrent_queue.h"
#include "dispatch/current_queue_stack.h"
#include "dispatch/delayed_work.h"
#include "dispatch/serial_queue.h"

namespace plat::dispatch {

struct Queue::Keys {
  mutable std::mutex mutex;
  // Keys are compared by address, not by value; setting the same key twice keeps one entry.
  std::set<const SpecificKey*> keys;
};

Queue::Queue(std::string label, Attributes attributes, bool serial)
    : label_(std::move(label)),
      attributes_(std::move(attributes)),
      serial_(serial),
      keys_(std::make_unique<Keys>()) {}

Queue::~Queue() = default;

QueueRef Queue::serial(std::string label, Attributes attributes) {
  return std::make_shared<SerialQueue>(std::move(label), std::move(attributes));
}

QueueRef Queue::concurrent(std::string label, Attributes attributes) {
  return std::make_shared<ConcurrentQueue>(std::move(label), std::move(attributes));
}

QueueRef Queue::global(QoS qos) {
  // Built once, with thread-safe initialisation of the static, on the first call.
  static const auto* queues = [] {
    auto* q = new std::array<QueueRef, 5>;
    const std::array<std::pair<QoS, const char*>, 5> kinds{{
        {QoS::background, "global.background"},
        {QoS::utility, "global.utility"},
        {QoS::default_qos, "global.default"},
        {QoS::user_initiated, "global.user-initiated"},
        {QoS::user_interactive, "global.user-interactive"},
    }};
    for (size_t i = 0; i < kinds.size(); ++i) {
      (*q)[i] = std::make_shared<ConcurrentQueue>(kinds[i].second, Attributes{kinds[i].first, false, nullptr});
    }
    return q;
  }();
  switch (qos) {
    case QoS::background: return (*queues)[0];
    case QoS::utility: return (*queues)[1];
    case QoS::user_initiated: return (*queues)[3];
    case QoS::user_interactive: return (*queues)[4];
    // `unspecified` shares the default global queue.
    case QoS::default_qos:
    case QoS::unspecified: break;
  }
  return (*queues)[2];
}

void Queue::async_after(double seconds, std::function<void()> work) {
  if (seconds <= 0) {
    async(std::move(work));
    return;
  }
  // The deadline is in media time, so delayed work follows virtual time; the main queue overrides
  // this to use the loop's heap.
  detail::async_at(clock::media_now() + seconds, shared_from_this(), std::move(work));
}

void Queue::set_specific(const SpecificKey& key) {
  std::lock_guard lock(keys_->mutex);
  keys_->keys.insert(&key);
}

bool Queue::has_specific(const SpecificKey& key) const {
  std::lock_guard lock(keys_->mutex);
  return keys_->keys.count(&key) != 0;
}

bool current_queue_has(const SpecificKey& key) {
  for (const Queue* q = detail::innermost_queue(); q != nullptr;
       q = q->attributes().target.get()) {
    if (q->has_specific(key)) return true;
  }
  return false;
}

QueueRef current_queue() {
  Queue* q = detail::innermost_queue();
  // `shared_from_this` needs the queue to be owned by a shared_ptr, which the factories and the
  // main loop provide.
  return q == nullptr ? nullptr : q->shared_from_this();
}

}  // namespace plat::dispatch
