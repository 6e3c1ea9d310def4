/*
 * Tests how CaptureEngine turns the platform's per-media authorization into its own status. It
 * does this for a single media type and for each capture mode, and it checks which unrecognised
 * platform values produce a debug line. The platform's answers are set through the capture
 * simulator. A console capture created for each case counts the lines printed during that case's
 * query. The last test checks that request_authorization delivers its answer through a callback on
 * the main thread.
 */
#include <gtest/gtest.h>

#include <plat/capture/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/deadline.h>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {
namespace {

using plat::capture::AuthStatus;
using plat::media::MediaType;
using Status = CaptureEngineAuthorizationStatus;
using Mode = CaptureEngineCaptureMode;

// A platform value outside the named cases; the engine reports it as unknown_line on the console,
// as the cases below check.
constexpr auto unknown = static_cast<AuthStatus>(7);
// The expected console line includes the double quotes.
const std::string unknown_line = "\"unknown authorization type\"";

using EngineAuthorization = plat::testing::CaptureTest;

// restricted and denied both become not_authorized, and the unknown value becomes not_determined
// with exactly one debug line.
TEST_F(EngineAuthorization, OneMediaType) {
  const struct {
    AuthStatus platform;
    Status engine;
    bool debug_line;
  } cases[] = {
      {AuthStatus::not_determined, Status::not_determined, false},
      {AuthStatus::restricted, Status::not_authorized, false},
      {AuthStatus::denied, Status::not_authorized, false},
      {AuthStatus::authorized, Status::authorized, false},
      {unknown, Status::not_determined, true},
  };
  for (const auto& c : cases) {
    plat::capture::sim::set_authorization(MediaType::audio, c.platform);
    // Made after the simulator is set, so only lines printed by the status query are counted.
    plat::log::sim::Capture console;
    EXPECT_EQ(CaptureEngine::authorization_status(MediaType::audio), c.engine)
        << static_cast<int>(c.platform);
    EXPECT_EQ(console.printed().size(), c.debug_line ? 1u : 0u);
    if (c.debug_line) {
      EXPECT_EQ(console.printed().front(), unknown_line);
    }
  }
}

// The table gives the rules. Video and movie need both media authorized, so even two
// not_determined answers give not_authorized. Audio mode follows the audio status, and photo
// ignores a denied audio. video_without_audio follows the video status.
TEST_F(EngineAuthorization, ForTheCaptureMode) {
  // One engine is reused, and each case sets its mode first.
  const auto engine = CaptureEngine::make();
  const struct {
    Mode mode;
    AuthStatus video;
    AuthStatus audio;
    Status result;
    size_t debug_lines;
  } cases[] = {
      {Mode::video, AuthStatus::authorized, AuthStatus::authorized, Status::authorized, 0},
      {Mode::video, AuthStatus::authorized, AuthStatus::denied, Status::not_authorized, 0},
      {Mode::video, AuthStatus::not_determined, AuthStatus::not_determined, Status::not_authorized, 0},
      {Mode::movie, AuthStatus::restricted, AuthStatus::authorized, Status::not_authorized, 0},
      {Mode::movie, AuthStatus::authorized, unknown, Status::not_authorized, 1},
      {Mode::video, unknown, unknown, Status::not_authorized, 2},
      {Mode::audio, AuthStatus::denied, AuthStatus::not_determined, Status::not_determined, 0},
      {Mode::audio, AuthStatus::denied, AuthStatus::authorized, Status::authorized, 0},
      {Mode::photo, AuthStatus::authorized, AuthStatus::denied, Status::authorized, 0},
      {Mode::video_without_audio, AuthStatus::not_determined, AuthStatus::authorized,
       Status::not_determined, 0},
      {Mode::video_without_audio, unknown, AuthStatus::authorized, Status::not_determined, 1},
  };
  for (const auto& c : cases) {
    engine->set_capture_mode(c.mode);
    plat::capture::sim::set_authorization(MediaType::video, c.video);
    plat::capture::sim::set_authorization(MediaType::audio, c.audio);
    plat::log::sim::Capture console;
    EXPECT_EQ(engine->authorization_status_for_current_capture_mode(), c.result)
        << description(c.mode) << " video " << static_cast<int>(c.video) << " audio "
        << static_cast<int>(c.audio);
    // The count is one line per unknown status the mode reads, e.g. movie with audio unknown gives
    // 1.
    EXPECT_EQ(console.printed().size(), c.debug_lines) << description(c.mode);
  }
}

TEST_F(EngineAuthorization, ARequestAnswersOnTheMainQueue) {
  const struct {
    plat::capture::sim::AccessPolicy policy;
    Status answer;
  } cases[] = {
      {plat::capture::sim::AccessPolicy::grant, Status::authorized},
      {plat::capture::sim::AccessPolicy::deny, Status::not_authorized},
  };
  for (const auto& c : cases) {
    // Each case starts from not_determined so the earlier case's grant or denial does not carry
    // over.
    plat::capture::sim::set_authorization(MediaType::video, AuthStatus::not_determined);
    plat::capture::sim::set_access_policy(MediaType::video, c.policy);
    std::optional<Status> answer;
    bool on_main = false;
    // The callback writes to locals captured by reference; it records which thread ran it so the
    // test can require the main thread.
    CaptureEngine::request_authorization(MediaType::video, [&](MediaType media, Status status) {
      EXPECT_EQ(media, MediaType::video);
      answer = status;
      on_main = plat::dispatch::is_main_thread();
    });
    // run_until pumps the main loop until the callback has answered, or until the patient timeout.
    // The assertion stops the test on timeout, so the answer is only read once it has been set.
    ASSERT_TRUE(plat::dispatch::MainLoop::run_until([&] { return answer.has_value(); },
                                                    plat::testing::patient_seconds(60)));
    EXPECT_EQ(*answer, c.answer);
    EXPECT_TRUE(on_main);
  }
}

}  // namespace
}  // namespace molk_zuzo
