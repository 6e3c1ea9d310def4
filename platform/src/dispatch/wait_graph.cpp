/*
 * Keeps a process-wide graph, under one mutex, of which thread runs each queue's block and which
 * queue each thread waits for in `sync`. ExecutingScope records the executor and restores it on
 * exit. start_waiting follows executor and wait edges from the target queue, reports misuse when
 * the chain leads back to the calling thread, and then records the wait.
 */
#include "dispatch/wait_graph.h"

#include <map>
#include <mutex>
#include <string>

#include <plat/dispatch/queue.h>

#include "dispatch/misuse.h"

namespace plat::dispatch::detail {
namespace {

struct Graph {
  std::mutex mutex;
  std::map<const Queue*, std::thread::id> executor;
  std::map<std::thread::id, const Queue*> waiting_for;
};

Graph& graph() {
  // Allocated and never destroyed, so the graph stays usable by threads still running at process
  // exit.
  static Graph* g = new Graph;
  return *g;
}

// How the waits lead from `queue` back to a queue this thread executes, or empty when they
// do not.
std::string cycle_through_locked(const Graph& g, const Queue& queue) {
  const auto self = std::this_thread::get_id();
  std::string chain;
  const Queue* next = &queue;
  // The bound of waiting_for.size()+1 steps ends the walk on a cycle that does not pass through
  // this thread.
  for (size_t steps = 0; steps <= g.waiting_for.size(); ++steps) {
    const auto executor = g.executor.find(next);
    if (executor == g.executor.end()) return {};
    if (executor->second == self) {
      return chain + "'" + next->label() + "' is executing on this thread";
    }
    const auto waits = g.waiting_for.find(executor->second);
    if (waits == g.waiting_for.end()) return {};
    chain += "the thread executing '" + next->label() + "' waits for '" +
             waits->second->label() + "'; ";
    next = waits->second;
  }
  return {};
}

}  // namespace

ExecutingScope::ExecutingScope(const Queue& queue) : queue_(queue) {
  Graph& g = graph();
  std::lock_guard lock(g.mutex);
  auto [entry, inserted] = g.executor.try_emplace(&queue, std::this_thread::get_id());
  if (!inserted) {
    // For nested scopes of one queue, the outer executor is kept so the destructor can restore it;
    // a fresh entry keeps the empty id and is erased.
    previous_ = entry->second;
    entry->second = std::this_thread::get_id();
  }
}

ExecutingScope::~ExecutingScope() {
  Graph& g = graph();
  std::lock_guard lock(g.mutex);
  if (previous_ == std::thread::id{}) {
    g.executor.erase(&queue_);
  } else {
    g.executor[&queue_] = previous_;
  }
}

void start_waiting(const Queue& queue) {
  std::string cycle;
  {
    Graph& g = graph();
    std::lock_guard lock(g.mutex);
    cycle = cycle_through_locked(g, queue);
    // The wait is recorded even when a cycle was found, because the caller still goes on to block.
    g.waiting_for[std::this_thread::get_id()] = &queue;
  }
  if (!cycle.empty()) {
    report_misuse("sync onto serial queue '" + queue.label() + "' would deadlock: " + cycle);
  }
}

void stop_waiting() {
  Graph& g = graph();
  std::lock_guard lock(g.mutex);
  g.waiting_for.erase(std::this_thread::get_id());
}

}  // namespace plat::dispatch::detail
