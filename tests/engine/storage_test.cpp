/*
 * Checks how the engine's storage gate follows the simulated file system's free-byte count, and
 * what happens when the free-space query fails. The first test walks a table of free counts and
 * session states. The second makes the query fail and expects zero bytes and one logged line. It
 * then shows that an empty documents search also gives zero but prints nothing.
 */
#include <gtest/gtest.h>

#include <plat/capture/sim.h>
#include <plat/fs/sim.h>
#include <plat/log/log.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/engine/available_storage.h>

#include "engine_under_test.h"

namespace molk_zuzo {
namespace {

using Storage = plat::testing::CaptureTest;

TEST_F(Storage, VideoAndPhotoNeedMoreThanTheThresholdFree) {
  const auto engine = EngineUnderTest::make();
  const auto session = plat::capture::Session::make();
  // The photo answers below depend on this session's running state, so the engine is given the
  // session before the table runs.
  engine->on_session_queue([&] { engine->set_capture_session(session); });
  // Each row holds free bytes, whether the session runs, and the expected video and photo answers.
  // 49,999,872 free allows neither, and one byte more allows video. Photo also needs the session
  // to be running.
  const struct {
    uint64_t free;
    bool running;
    bool video;
    bool photo;
  } cases[] = {
      {49'999'872, true, false, false},
      {49'999'873, false, true, false},
      {49'999'873, true, true, true},
      {50'000'000, true, true, true},
      {0, true, false, false},
  };
  for (const auto& c : cases) {
    plat::fs::sim::set_free_bytes(c.free);
    if (c.running)
      session->start_running();
    else
      session->stop_running();
    // The gate reads exactly the simulated count, so a failure here points at the query rather
    // than at the threshold.
    EXPECT_EQ(available_storage_space_in_bytes(), c.free);
    EXPECT_EQ(engine->can_capture_video(), c.video) << c.free;
    EXPECT_EQ(engine->can_capture_photo(), c.photo) << c.free << " running " << c.running;
  }
  // The session is stopped and every simulated device removed before the last check. The last row
  // also left zero bytes free, which on its own refuses video.
  session->stop_running();
  plat::capture::sim::Registry::remove_all();
  EXPECT_FALSE(engine->can_capture_video());
}

TEST_F(Storage, AFailedQueryCountsAsNothingFree) {
  // Plenty of space is set first, so the zero below can only come from the failed query.
  plat::fs::sim::set_free_bytes(1'000'000'000);
  plat::fs::sim::fail_free_space_query(true);
  {
    // The console capture is scoped so that only lines printed during the failed query are
    // compared.
    plat::log::sim::Capture console;
    EXPECT_EQ(available_storage_space_in_bytes(), 0u);
    EXPECT_EQ(console.printed(),
              std::vector<std::string>{"could not determine user attributes of file system"});
    EXPECT_FALSE(CaptureEngine::make()->can_capture_video());
  }
  plat::fs::sim::fail_free_space_query(false);
  // With the query working again, an empty documents search also yields zero bytes, but without
  // printing anything.
  plat::fs::sim::set_documents_search_empty(true);
  plat::log::sim::Capture console;
  EXPECT_EQ(available_storage_space_in_bytes(), 0u);
  EXPECT_TRUE(console.printed().empty());
}

}  // namespace
}  // namespace molk_zuzo
