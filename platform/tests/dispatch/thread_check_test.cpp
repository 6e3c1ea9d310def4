/*
 * Tests the thread contracts of the dispatch layer: check_main_thread, check_queue against a
 * queue's SpecificKey (directly or through its target), and ExclusiveSection guards that refuse
 * overlapping or nested entry. Kept contracts must pass silently. Each broken one must abort with
 * a message naming the contract and where the call really ran. With aborting switched off through
 * sim, each break is logged as a system line instead.
 */
#include <plat/dispatch/thread_check.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>
#include <plat/dispatch/sim.h>
#include <plat/log/log.h>

namespace plat::dispatch {
namespace {

class ThreadCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped rather than failed when thread checks are compiled out, since nothing would abort or
    // report.
    if (!thread_checks_enabled) GTEST_SKIP() << "built without thread checks";
  }
  // Restores aborting so a test that switched it off cannot leak that setting into later tests.
  void TearDown() override { sim::set_abort_on_misuse(true); }
};

TEST_F(ThreadCheckTest, KeptContractsPass) {
  check_main_thread("on main");
  SpecificKey key;
  auto session = Queue::serial("test.session");
  session->set_specific(key);
  session->sync([&] { check_queue(key, "on the session queue"); });
  Attributes targeted;
  targeted.target = session;
  // A queue whose target carries the key passes the check too, so queue identity is followed
  // through targets.
  Queue::serial("test.targeted", targeted)->sync([&] { check_queue(key, "through the target"); });

  ExclusiveSection section;
  { const auto entry = section.enter("one at a time"); }
  // Exclusivity is about overlap, not thread: a second thread may enter once the first entry's
  // guard is gone.
  std::thread([&] { const auto entry = section.enter("one at a time"); }).join();
  { const auto entry = section.enter("one at a time"); }
}

TEST_F(ThreadCheckTest, BrokenContractsAbortNamingTheContract) {
  SpecificKey key;
  auto session = Queue::serial("test.session");
  session->set_specific(key);
  auto other = Queue::serial("test.other");
  struct Case {
    const char* name;
    std::function<void()> misuse;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"main-thread call on another thread",
       [] { std::thread([] { check_main_thread("Player::play: main queue"); }).join(); },
       "thread contract broken: Player::play: main queue: called off the main thread, on a "
       "thread outside any queue"},
      {"main-thread call on a queue's worker",
       [&] {
         // The semaphore keeps the lambda from returning until the block has run, so the abort
         // happens inside the death test.
         Semaphore done;
         other->async([&] {
           check_main_thread("Player::play: main queue");
           done.signal();
         });
         done.wait();
       },
       "Player::play: main queue: called off the main thread, on queue 'test.other'"},
      {"queue call outside any queue",
       [&] { check_queue(key, "Writer::append: session queue"); },
       "Writer::append: session queue: called on a thread outside any queue, not on a queue "
       "carrying its key"},
      {"queue call on another queue",
       [&] { other->sync([&] { check_queue(key, "Writer::append: session queue"); }); },
       "Writer::append: session queue: called on queue 'test.other'"},
      {"queue call from a sync made inside the session queue",
       [&] {
         // The outer sync on the session queue does not make the inner one count; the report names
         // the innermost queue, 'test.other'.
         session->sync([&] { other->sync([&] { check_queue(key, "Writer::append: session"); }); });
       },
       "Writer::append: session: called on queue 'test.other'"},
      {"section entered again from inside",
       [] {
         ExclusiveSection section;
         const auto outer = section.enter("Detector::run: one frame at a time");
         const auto inner = section.enter("Detector::run: one frame at a time");
       },
       "Detector::run: one frame at a time: entered again from inside itself"},
      {"section entered while another thread is inside",
       [] {
         ExclusiveSection section;
         Semaphore inside;
         Semaphore leave;
         // The holder stays inside until `leave` is signalled, and the main thread waits on
         // `inside`, so the second entry surely overlaps.
         std::thread holder([&] {
           const auto entry = section.enter("Detector::run: one frame at a time");
           inside.signal();
           leave.wait();
         });
         inside.wait();
         { const auto entry = section.enter("Detector::run: one frame at a time"); }
         leave.signal();
         holder.join();
       },
       "Detector::run: one frame at a time: entered while another thread is inside"},
  };
  // EXPECT_DEATH runs each misuse in a child process and matches the output against the message as
  // a regular expression.
  for (const auto& c : cases) EXPECT_DEATH(c.misuse(), c.message) << c.name;
}

TEST_F(ThreadCheckTest, ReportedInsteadWhenAbortingIsOff) {
  sim::set_abort_on_misuse(false);
  log::sim::Capture capture;
  std::thread([] { check_main_thread("Player::play: main queue"); }).join();
  ExclusiveSection section;
  {
    const auto outer = section.enter("Detector::run: one frame at a time");
    const auto inner = section.enter("Detector::run: one frame at a time");
  }
  std::thread([&] { const auto entry = section.enter("Detector::run: one frame at a time"); })
      .join();
  // Expected lines: one from the off-main call and one from the nested entry. The third entry,
  // made after both guards are gone, must add none.
  ASSERT_EQ(capture.system_lines().size(), 2u) << "the refused entry left the section free";
  EXPECT_NE(capture.system_lines()[0].find("Player::play: main queue"), std::string::npos);
  EXPECT_NE(capture.system_lines()[1].find("entered again from inside itself"), std::string::npos);
}

}  // namespace
}  // namespace plat::dispatch
