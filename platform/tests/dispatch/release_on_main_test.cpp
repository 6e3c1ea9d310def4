#include <plat/dispatch/release_on_main.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include <plat/dispatch/main_loop.h>

namespace plat::dispatch {
namespace {

// An object that records the thread it ends on.
class Tracked {
 public:
  explicit Tracked(std::atomic<std::thread::id>& ended_on) : ended_on_(ended_on) {}
  ~Tracked() { ended_on_.store(std::this_thread::get_id()); }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;

 private:
  std::atomic<std::thread::id>& ended_on_;
};

// Only what the caller gives up can be handed over: an lvalue or a const object would leave
// the caller a copy.
template <typename T>
concept handed_over = requires(T&& object) { release_on_main(std::forward<T>(object)); };
static_assert(handed_over<std::shared_ptr<int>>);
static_assert(!handed_over<std::shared_ptr<int>&>);
static_assert(!handed_over<const std::shared_ptr<int>>);

class ReleaseOnMainTest : public ::testing::Test {
 protected:
  void TearDown() override { MainLoop::drain(); }
};

TEST_F(ReleaseOnMainTest, OnTheMainThreadTheObjectsEndBeforeTheCallReturns) {
  std::atomic<std::thread::id> first{}, second{};
  auto a = std::make_shared<Tracked>(first);
  auto b = std::make_shared<Tracked>(second);
  release_on_main(std::move(a), std::move(b));
  EXPECT_EQ(first.load(), std::this_thread::get_id());
  EXPECT_EQ(second.load(), std::this_thread::get_id());
}

// The main thread turns no loop while the other thread runs, so the queued block is still
// waiting when the call there returns: the caller then holds nothing, and the objects end on
// the main thread when the loop runs the block.
TEST_F(ReleaseOnMainTest, ElsewhereTheCallerHoldsNothingOnceTheCallReturns) {
  std::atomic<std::thread::id> ended_on{};
  auto object = std::make_shared<Tracked>(ended_on);
  const std::weak_ptr<Tracked> watched = object;
  long references_after_call = -1;
  std::thread other([&, object = std::move(object)]() mutable {
    release_on_main(std::move(object));
    references_after_call = watched.use_count();
  });
  other.join();
  EXPECT_EQ(references_after_call, 1);  // the queued block's
  EXPECT_EQ(ended_on.load(), std::thread::id{});
  MainLoop::drain();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(ended_on.load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace plat::dispatch
