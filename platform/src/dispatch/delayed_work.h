#pragma once
// Delayed `async` for queues other than main: one thread holds the items until their media
// time (virtual in virtual-time mode) and then queues them (internal, thread-safe).

#include <functional>

#include <plat/dispatch/queue.h>

namespace plat::dispatch::detail {

void async_at(double media_deadline, QueueRef queue, std::function<void()> work);

}  // namespace plat::dispatch::detail
