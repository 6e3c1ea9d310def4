/*
 * Each thread keeps its own listener; a BlockingScope takes the current one when built and tells
 * that same one on destruction, even if the thread's listener is replaced meanwhile.
 */
#include <plat/base/blocking.h>

namespace plat::base {
namespace {

thread_local BlockingListener* thread_listener = nullptr;

}  // namespace

void set_blocking_listener(BlockingListener* listener) { thread_listener = listener; }

BlockingScope::BlockingScope() : listener_(thread_listener) {
  if (listener_ != nullptr) listener_->thread_blocked();
}

BlockingScope::~BlockingScope() {
  if (listener_ != nullptr) listener_->thread_unblocked();
}

}  // namespace plat::base
