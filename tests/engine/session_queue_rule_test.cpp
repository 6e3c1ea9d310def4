/*
 * Tests the engine's rules for running work on its session queue: queued work runs after the
 * current item, inline-or-sync runs at once on the queue and waits elsewhere, the begin/commit
 * configuration bracket reaches the capture session only at its outermost level, and the bracket
 * is fatal off the queue. on_session_queue() tells whether the caller is on the session queue by
 * looking up the queue-specific key, not by thread identity.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <plat/capture/sim.h>
#include <plat/testing/capture_fixture.h>

#include "engine_under_test.h"

namespace molk_zuzo {
namespace {

using plat::dispatch::current_queue_has;

class SessionQueueRule : public plat::testing::CaptureTest {
 protected:
  bool on_session_queue() const {
    return current_queue_has(capture_engine_capture_session_queue_specific_key());
  }
  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
};

// Even when called from an item already on the session queue, the closure is queued rather than
// run inline, so it runs after the current item ends.
TEST_F(SessionQueueRule, QueuedWorkRunsAfterTheCurrentItemNeverInsideIt) {
  std::vector<std::string> order;
  engine_->on_session_queue([&] {
    engine_->execute_closure_async_on_session_queue_if_necessary([&] {
      order.push_back(on_session_queue() ? "queued, on the session queue" : "queued, elsewhere");
    });
    order.push_back("current item ends");
  });
  ASSERT_TRUE(settle());
  EXPECT_EQ(order, (std::vector<std::string>{"current item ends", "queued, on the session queue"}));
}

TEST_F(SessionQueueRule, InlineOnTheSessionQueueAndWaitingElsewhere) {
  // On the session queue: at once, on the calling thread, before the call returns.
  engine_->on_session_queue([&] {
    const auto caller = std::this_thread::get_id();
    bool ran = false;
    engine_->execute_on_session_queue_inline_or_sync([&] {
      ran = std::this_thread::get_id() == caller && on_session_queue();
    });
    EXPECT_TRUE(ran);
  });
  // From the main thread and from a global queue: after the work queued before it, on the
  // session queue, and the caller waits for it.
  const struct {
    const char* caller;
    std::function<void(const std::function<void()>&)> call_from;
  } callers[] = {
      {"main", [](const std::function<void()>& f) { f(); }},
      {"global queue",
       [](const std::function<void()>& f) {
         // Runs f synchronously on a global queue, so the caller inside f is off the session
         // queue.
         plat::dispatch::Queue::global(plat::dispatch::QoS::default_qos)->sync(f);
       }},
  };
  for (const auto& c : callers) {
    // The latch holds the first queued item until a separate thread counts it down, so the
    // synchronous call must wait behind it: the order must be 1, 2, 3.
    std::latch release(1);
    std::vector<int> order;
    engine_->execute_closure_async_on_session_queue_if_necessary([&] {
      release.wait();
      order.push_back(1);
    });
    std::thread releaser([&] { release.count_down(); });
    c.call_from([&] {
      EXPECT_FALSE(on_session_queue()) << c.caller;
      engine_->execute_on_session_queue_inline_or_sync([&] {
        EXPECT_TRUE(on_session_queue()) << c.caller;
        order.push_back(2);
      });
      order.push_back(3);
    });
    // Joined before checking so the releaser thread has finished.
    releaser.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << c.caller;
  }
}

// Nested begins only count when a capture session is set: two begins count 2, the inner commit
// leaves the new input unconnected, and only the outer commit, bringing the count to 0, creates
// the video connection.
TEST_F(SessionQueueRule, OnlyTheOutermostConfigurationBracketReachesTheCaptureSession) {
  const auto session = plat::capture::Session::make();
  const auto output = plat::capture::VideoDataOutput::make();
  session->add_output(output);
  engine_->on_session_queue([&] {
    // Without a capture session the bracket does nothing.
    engine_->begin_session_configuration();
    engine_->begin_session_configuration();
    EXPECT_EQ(engine_->session_configuration_count(), 0);
    engine_->commit_session_configuration();
    EXPECT_EQ(engine_->session_configuration_count(), 0);

    engine_->set_capture_session(session);
    engine_->begin_session_configuration();
    engine_->begin_session_configuration();
    EXPECT_EQ(engine_->session_configuration_count(), 2);
    session->add_input(*plat::capture::DeviceInput::make(back_camera()));
    engine_->commit_session_configuration();
    EXPECT_EQ(output->connection(plat::media::MediaType::video), nullptr);
    engine_->commit_session_configuration();
    EXPECT_EQ(engine_->session_configuration_count(), 0);
    EXPECT_NE(output->connection(plat::media::MediaType::video), nullptr);
  });
}

// Calling the bracket from the test thread, off the session queue, must abort with this message.
TEST_F(SessionQueueRule, TheBracketOffTheSessionQueueIsAnError) {
  EXPECT_DEATH(engine_->begin_session_configuration(),
               "begin_session_configuration called off the session queue");
}

}  // namespace
}  // namespace molk_zuzo
