#pragma once
// Dispatch queues: serial queues (one worker thread each, started lazily, FIFO), concurrent
// queues, the global concurrent queues by quality of service, and the main queue, which only
// the main thread runs (see main_loop.h). All members are thread-safe.
//
// `sync` runs the block on the calling thread once the queue is free, with the queue pushed on
// the thread's current-queue stack, so `current_queue_has` sees the queue's keys inside the
// block. On a serial queue the block runs after everything queued before it and alone; on a
// concurrent queue it runs at once. `sync` onto a serial queue that the calling thread is
// already executing (directly or through nested `sync`) aborts with a message naming the
// queue; `Queue::main().sync` aborts from every thread (see dispatch/sim.h to report instead).
//
// The global queues grow under blocking: a block that waits never starves the others.
// Work queued on a queue keeps the queue alive until it has run.
//
// When the process exits, no further block starts and blocks still queued are dropped. Running
// blocks are waited for (a few seconds at most), except a block waiting in `sync` onto a serial
// queue or on a semaphore: it is not waited for, and does not run on after its wait.

#include <functional>
#include <memory>
#include <string>

namespace plat::dispatch {

enum class QoS { background, utility, default_qos, user_initiated, user_interactive, unspecified };

struct Attributes {
  QoS qos = QoS::default_qos;
  bool autorelease_work_item = false;  // kept for the record; no effect on Linux
  // Blocks of a queue with a target run with the target's keys visible as well
  // (`current_queue_has` follows the chain). Execution itself is not funnelled through it.
  std::shared_ptr<class Queue> target;
};

// A key with an empty value type, set on a queue.
class SpecificKey {
 public:
  SpecificKey() = default;
  SpecificKey(const SpecificKey&) = delete;
  SpecificKey& operator=(const SpecificKey&) = delete;
};

class Queue;
using QueueRef = std::shared_ptr<Queue>;

class Queue : public std::enable_shared_from_this<Queue> {
 public:
  static QueueRef serial(std::string label, Attributes attributes = {});
  // Blocks run on the global pool of the queue's quality of service.
  static QueueRef concurrent(std::string label, Attributes attributes = {});
  // One process-wide queue per quality of service (`unspecified` is the default one).
  static QueueRef global(QoS qos);
  // REQUIRES: a thread adopted the main loop (aborts otherwise).
  static QueueRef main();

  virtual ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Runs `work` later, never inside the caller.
  virtual void async(std::function<void()> work) = 0;
  // Runs `work` with `async` once `seconds` of media time have passed (virtual time in
  // virtual-time mode). Work waiting for its time does not count as queued for
  // `dispatch::sim::wait_idle`.
  virtual void async_after(double seconds, std::function<void()> work);
  // Runs `work` on the calling thread once the queue is free; returns after it has run.
  virtual void sync(const std::function<void()>& work) = 0;

  const std::string& label() const { return label_; }
  const Attributes& attributes() const { return attributes_; }
  bool is_serial() const { return serial_; }

  void set_specific(const SpecificKey& key);
  bool has_specific(const SpecificKey& key) const;

 protected:
  Queue(std::string label, Attributes attributes, bool serial);

 private:
  const std::string label_;
  const Attributes attributes_;
  const bool serial_;
  struct Keys;
  std::unique_ptr<Keys> keys_;
};

// True when the innermost queue the current thread is executing, or a queue in its target
// chain, carries `key`. Outer queues (those whose block made a `sync`) do not count.
bool current_queue_has(const SpecificKey& key);
// The innermost queue the current thread is executing, if any.
QueueRef current_queue();

}  // namespace plat::dispatch
