// The process's end while queue blocks run: each run ends in a child process, which must go
// through its whole exit (the handlers registered before any block ran included) rather than be
// cut short.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>

namespace plat::dispatch {
namespace {

std::atomic<bool> report_exit = false;

void report_complete_exit() {
  static constexpr char line[] = "the exit ran to its end\n";
  if (report_exit) std::ignore = ::write(2, line, sizeof line - 1);
}

// Registered before `main`, so it runs after everything the queues' exit handling does.
const bool exit_reporter_registered = std::atexit(&report_complete_exit) == 0;

// The audio queue's block waits in `sync` for the session queue, whose worker never comes back
// to grant it: it waits for the exiting thread, or is itself the exiting thread.
TEST(ExitTest, AProcessExitsWhileABlockWaitsInSyncForAQueueThatCannotRun) {
  ASSERT_TRUE(exit_reporter_registered);
  struct Case {
    const char* name;
    std::function<void()> exit_while_waiting;
  };
  const Case cases[] = {
      {"the session block waits for the main thread, which exits",
       [] {
         auto session = Queue::serial("test.session");
         auto audio = Queue::serial("test.audio");
         auto* never = new Semaphore;
         auto* audio_started = new Semaphore;
         session->async([never] { never->wait(); });
         session->async([] {});
         audio->async([session, audio_started] {
           audio_started->signal();
           session->sync([] {});
         });
         audio_started->wait();
         report_exit = true;
         std::exit(3);
       }},
      {"the session block exits",
       [] {
         auto session = Queue::serial("test.session");
         auto audio = Queue::serial("test.audio");
         auto* audio_started = new Semaphore;
         session->async([audio_started] {
           audio_started->wait();
           report_exit = true;
           std::exit(3);
         });
         audio->async([session, audio_started] {
           audio_started->signal();
           session->sync([] {});
         });
         Semaphore never;
         never.wait();
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.exit_while_waiting(), ::testing::ExitedWithCode(3), "the exit ran to its end")
        << c.name;
  }
}

}  // namespace
}  // namespace plat::dispatch
