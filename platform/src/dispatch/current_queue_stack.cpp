/*
 * Keeps, for each thread, a stack of the queues whose blocks it is running, pushed and popped by
 * CurrentQueueScope in nesting order; `innermost_queue` reads the top, and `is_executing` searches
 * every entry and each entry's target chain.
 */
#include "dispatch/current_queue_stack.h"

#include <vector>

#include <plat/dispatch/queue.h>

namespace plat::dispatch::detail {
namespace {

thread_local std::vector<Queue*> stack;

}  // namespace

CurrentQueueScope::CurrentQueueScope(Queue& queue) { stack.push_back(&queue); }

CurrentQueueScope::~CurrentQueueScope() { stack.pop_back(); }

Queue* innermost_queue() { return stack.empty() ? nullptr : stack.back(); }

bool is_executing(const Queue& queue) {
  for (const Queue* entry : stack) {
    // Example: while a block of serial queue A runs, and A targets B, `is_executing(B)` is true
    // even though B was never pushed.
    for (const Queue* q = entry; q != nullptr; q = q->attributes().target.get()) {
      if (q == &queue) return true;
    }
  }
  return false;
}

}  // namespace plat::dispatch::detail
