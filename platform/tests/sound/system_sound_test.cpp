/*
 * Checks that play_system records the sound id in sim::played at once and runs its completion
 * later on the main thread, never inside the call.
 */
#include <plat/sound/system_sound.h>

#include <gtest/gtest.h>

#include <plat/dispatch/main_loop.h>

namespace plat::sound {
namespace {

TEST(SystemSound, PlayIsRecordedAndTheCompletionArrivesLaterOnMain) {
  sim::reset();
  bool done = false;
  bool done_on_main = false;
  play_system(Id{1108}, [&] {
    done = true;
    done_on_main = dispatch::is_main_thread();
  });
  play_system(Id{1108});
  EXPECT_FALSE(done) << "never inside the caller";
  EXPECT_EQ(sim::played(), (std::vector<Id>{Id{1108}, Id{1108}}));

  // run_until drives the main loop until the completion sets done. It fails if that does not
  // happen.
  ASSERT_TRUE(dispatch::MainLoop::run_until([&] { return done; }));
  EXPECT_TRUE(done_on_main);
  sim::reset();
  EXPECT_TRUE(sim::played().empty());
}

}  // namespace
}  // namespace plat::sound
