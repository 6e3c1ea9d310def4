#pragma once
// Letting go, from any thread, of objects that must end on the main thread, such as views and
// layers. Thread-safe.
//
// Called on the main thread, `release_on_main` lets the objects go at once, before it returns.
// Called elsewhere, it moves them, never copies them, into one block queued on the main queue, so
// that the calling thread holds no reference once the call returns: however the main thread and
// the caller interleave, a last reference among them goes on the main thread, where the main loop
// destroys each block right after running it. The objects are taken as non-const rvalues only,
// so that a caller cannot hand over a copy and keep the original by mistake.
//
// REQUIRES: a thread adopted the main loop; the objects are copyable (a queued block is a
// `std::function`).

#include <tuple>
#include <type_traits>
#include <utility>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>

namespace plat::dispatch {

template <typename... Objects>
  requires((!std::is_reference_v<Objects> && !std::is_const_v<Objects>) && ...)
void release_on_main(Objects&&... objects) {
  std::tuple<Objects...> held(std::move(objects)...);
  if (is_main_thread()) return;
  Queue::main()->async([held = std::move(held)] {});
}

}  // namespace plat::dispatch
