/*
 * Checks notify::Center. add registers a handler for a name and an optional sender and returns a
 * Token, and post delivers synchronously on the posting thread to the handlers that match.
 * Resetting or destroying the Token ends the registration, even during delivery. In these tests,
 * handlers run in the order they were added.
 */
#include <plat/notify/center.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace plat::notify {
namespace {

constexpr Name was_interrupted{"SessionWasInterrupted"};
constexpr Name runtime_error{"SessionRuntimeError"};

TEST(Center, SenderFilterOfNoneMatchesEverySender) {
  Center center;
  int session_a = 0, session_b = 0;
  std::vector<std::string> heard;
  // A null sender filter matches every sender. Senders are told apart by pointer identity, here
  // the addresses of two ints.
  auto any = center.add(was_interrupted, nullptr, [&](const Notification& n) {
    heard.push_back(n.sender == &session_a ? "any:a" : "any:b");
  });
  auto only_a = center.add(was_interrupted, &session_a, [&](const Notification&) { heard.push_back("a"); });
  auto other_name = center.add(runtime_error, nullptr, [&](const Notification&) { heard.push_back("error"); });

  center.post(was_interrupted, &session_a);
  center.post(was_interrupted, &session_b);
  // The handler for the other name never runs, and only_a hears only session_a's post.
  EXPECT_EQ(heard, (std::vector<std::string>{"any:a", "a", "any:b"}));
}

TEST(Center, HandlersRunSynchronouslyOnThePostingThreadWithTheUserInfo) {
  Center center;
  std::thread::id ran_on;
  std::optional<base::Value> code;
  auto token = center.add(runtime_error, nullptr, [&](const Notification& n) {
    ran_on = std::this_thread::get_id();
    code = base::lookup(n.user_info, "code");
    EXPECT_EQ(n.name, runtime_error);
  });
  // The user info sets "code", and the handler reads it with base::lookup on the thread that
  // posts.
  std::thread poster([&] { center.post(runtime_error, nullptr, {{"code", -11837}}); });
  const auto poster_id = poster.get_id();
  poster.join();
  EXPECT_EQ(ran_on, poster_id);
  EXPECT_EQ(code, base::Value(-11837));
}

TEST(Center, AHandlerMayUnregisterItselfDuringDelivery) {
  Center center;
  std::vector<std::string> heard;
  Token self;
  self = center.add(was_interrupted, nullptr, [&](const Notification&) {
    heard.push_back("self");
    // Resetting its own token inside delivery is allowed. The handler added later still runs in
    // that same post, and the second post reaches only it.
    self.reset();
  });
  auto later = center.add(was_interrupted, nullptr, [&](const Notification&) { heard.push_back("later"); });
  center.post(was_interrupted);
  center.post(was_interrupted);
  EXPECT_EQ(heard, (std::vector<std::string>{"self", "later", "later"}));
  EXPECT_FALSE(self.is_active());
}

TEST(Center, EndedRegistrationsHearNothing) {
  int calls = 0;
  {
    // This uses the process-wide shared center, so each registration is scoped or reset before the
    // test ends.
    auto token = Center::shared().add(runtime_error, nullptr, [&](const Notification&) { ++calls; });
    Center::shared().post(runtime_error);
  }
  Center::shared().post(runtime_error);
  EXPECT_EQ(calls, 1);

  auto token = Center::shared().add(runtime_error, nullptr, [&](const Notification&) { ++calls; });
  Token moved = std::move(token);
  // The moved-to token owns the registration, and resetting it ends delivery.
  moved.reset();
  Center::shared().post(runtime_error);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace plat::notify
