/*
 * Tests how dispatch handles sync calls that could never return: a serial queue synced from its
 * own work, a wait cycle between two serial queues, and any sync onto the main queue. With
 * aborting on, each case must die with a message naming the queue. With it off, the calls go
 * through and each misuse is logged. TearDown turns aborting back on.
 */
#include <gtest/gtest.h>

#include <thread>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>
#include <plat/dispatch/sim.h>
#include <plat/log/log.h>

namespace plat::dispatch {
namespace {

class MisuseTest : public ::testing::Test {
 protected:
  // Restores aborting, which ReportedInsteadWhenAbortingIsOff turns off.
  void TearDown() override { sim::set_abort_on_misuse(true); }
};

// Each way of waiting for a serial queue from inside its own block.
TEST_F(MisuseTest, SyncOntoTheExecutingSerialQueueAborts) {
  struct Case {
    const char* name;
    std::function<void()> misuse;
  };
  const std::vector<Case> cases = {
      {"sync inside sync",
       [] {
         auto session = Queue::serial("test.session");
         // The inner sync targets session while this thread is already executing session.
         session->sync([&] { session->sync([] {}); });
       }},
      {"sync from the queue's own worker",
       [] {
         auto session = Queue::serial("test.session");
         Semaphore never;
         // The block syncs onto session from session's own worker. never is never signalled, so
         // the calling thread stays blocked until the abort.
         session->async([&] { session->sync([] {}); });
         never.wait();
       }},
      {"sync through another queue's sync",
       [] {
         auto session = Queue::serial("test.session");
         auto audio = Queue::serial("test.audio");
         // Detection must see through a nested sync onto a different serial queue back to session.
         session->sync([&] { audio->sync([&] { session->sync([] {}); }); });
       }},
      {"sync through a global queue's sync",
       [] {
         auto session = Queue::serial("test.session");
         session->sync([&] {
           // The same must hold when the nested sync is onto a global queue.
           Queue::global(QoS::background)->sync([&] { session->sync([] {}); });
         });
       }},
  };
  for (const auto& c : cases) {
    // Every case must die with a message naming session's label.
    EXPECT_DEATH(c.misuse(), "serial queue 'test.session'") << c.name;
  }
}

// The session queue's block waits for the audio queue while the audio queue's block waits for
// the session queue: whichever thread blocks second closes the cycle and aborts.
TEST_F(MisuseTest, SyncClosingAWaitCycleBetweenThreadsAborts) {
  auto deadlock = [] {
    auto session = Queue::serial("test.session");
    auto audio = Queue::serial("test.audio");
    // The semaphores order the steps: audio's block is running before session's sync starts, and
    // it syncs onto session only after session's block is inside. Each side then holds one queue
    // while waiting for the other.
    Semaphore audio_inside;
    Semaphore session_inside;
    audio->async([&] {
      audio_inside.signal();
      session_inside.wait();
      session->sync([] {});
    });
    audio_inside.wait();
    session->sync([&] {
      session_inside.signal();
      audio->sync([] {});
    });
  };
  // Either thread may block second, so the pattern accepts both labels.
  EXPECT_DEATH(deadlock(), "would deadlock: the thread executing 'test.(session|audio)' waits for");
}

TEST_F(MisuseTest, SyncOntoTheMainQueueAbortsFromEveryThread) {
  // Must abort both on the main thread and on another thread.
  EXPECT_DEATH(Queue::main()->sync([] {}), "main queue");
  EXPECT_DEATH(std::thread([] { Queue::main()->sync([] {}); }).join(), "main queue");
}

TEST_F(MisuseTest, ReportedInsteadWhenAbortingIsOff) {
  sim::set_abort_on_misuse(false);
  log::sim::Capture capture;
  auto session = Queue::serial("test.session");
  bool inner_ran = false;
  // With aborting off, the nested sync still runs its block instead of hanging.
  session->sync([&] { session->sync([&] { inner_ran = true; }); });
  EXPECT_TRUE(inner_ran);
  bool main_ran = false;
  Queue::main()->sync([&] { main_ran = true; });
  EXPECT_TRUE(main_ran);
  // Two misuses give exactly two system log lines, and the first names the session queue.
  ASSERT_EQ(capture.system_lines().size(), 2u);
  EXPECT_NE(capture.system_lines()[0].find("test.session"), std::string::npos);
}

}  // namespace
}  // namespace plat::dispatch
