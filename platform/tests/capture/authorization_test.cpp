/*
 * Tests the capture authorization API against its simulator. The status starts authorized for both
 * media. request_access answers exactly once and off the main thread, and by the time it answers,
 * the stored status already reflects that answer. The hold policy keeps a request pending until
 * sim::answer delivers it.
 */
#include <plat/capture/authorization.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <plat/capture/sim.h>
#include <plat/dispatch/main_loop.h>

namespace plat::capture {
namespace {

using media::MediaType;

struct Answer {
  bool granted = false;
  AuthStatus status_seen = AuthStatus::not_determined;
  bool on_main = true;
};

// Requests access and waits (real time) for the single answer.
Answer request_and_wait(MediaType media) {
  std::promise<Answer> promise;
  std::atomic<int> calls{0};
  // The call counter lets only the first callback set the promise, because a second set_value
  // would throw. The status and main-thread flag are read inside the callback, so they show the
  // state at the moment of the answer.
  request_access(media, [&, media](bool granted) {
    if (calls++ == 0)
      promise.set_value({granted, authorization_status(media), dispatch::is_main_thread()});
  });
  auto future = promise.get_future();
  // Waits in real time, so a simulator that never answers fails here after one minute.
  EXPECT_EQ(future.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  return future.get();
}

TEST(Authorization, BothMediaAreAuthorizedUntilChanged) {
  EXPECT_EQ(authorization_status(MediaType::video), AuthStatus::authorized);
  EXPECT_EQ(authorization_status(MediaType::audio), AuthStatus::authorized);
  // A value outside the named statuses is stored and returned unchanged.
  sim::set_authorization(MediaType::audio, static_cast<AuthStatus>(7));
  EXPECT_EQ(static_cast<int>(authorization_status(MediaType::audio)), 7);
}

TEST(Authorization, AnAnswerComesOnceOffMainAfterTheStatusChanged) {
  const struct {
    AuthStatus stored;
    sim::AccessPolicy policy;
    bool granted;
    AuthStatus after;
  } cases[] = {
      {AuthStatus::not_determined, sim::AccessPolicy::grant, true, AuthStatus::authorized},
      {AuthStatus::not_determined, sim::AccessPolicy::deny, false, AuthStatus::denied},
      {AuthStatus::denied, sim::AccessPolicy::grant, false, AuthStatus::denied},
      {AuthStatus::restricted, sim::AccessPolicy::grant, false, AuthStatus::restricted},
      {AuthStatus::authorized, sim::AccessPolicy::deny, true, AuthStatus::authorized},
  };
  for (const auto& c : cases) {
    sim::set_authorization(MediaType::video, c.stored);
    sim::set_access_policy(MediaType::video, c.policy);
    const Answer answer = request_and_wait(MediaType::video);
    EXPECT_EQ(answer.granted, c.granted) << static_cast<int>(c.stored);
    EXPECT_EQ(answer.status_seen, c.after) << static_cast<int>(c.stored);
    EXPECT_FALSE(answer.on_main);
  }
}

TEST(Authorization, AHeldRequestWaitsForTheAnswer) {
  sim::set_authorization(MediaType::audio, AuthStatus::not_determined);
  sim::set_access_policy(MediaType::audio, sim::AccessPolicy::hold);
  std::promise<bool> answered;
  request_access(MediaType::audio, [&](bool granted) { answered.set_value(granted); });
  // While held, the request appears in pending_requests and the status stays not_determined. After
  // sim::answer, the callback gets the answer and the pending list is empty.
  EXPECT_EQ(sim::pending_requests(), std::vector<MediaType>{MediaType::audio});
  EXPECT_EQ(authorization_status(MediaType::audio), AuthStatus::not_determined);
  sim::answer(MediaType::audio, false);
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_FALSE(future.get());
  EXPECT_EQ(authorization_status(MediaType::audio), AuthStatus::denied);
  EXPECT_TRUE(sim::pending_requests().empty());
}

}  // namespace
}  // namespace plat::capture
