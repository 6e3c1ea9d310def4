/*
 * Tests Composer::compose, which exports a raw clip as an upright MP4 at an output URL, and
 * Composer::remove_raw_and_raw_rotate. Each test records a small movie into the sandboxed
 * Documents directory with the fixture's writer. It then starts an export whose progress and
 * completion callbacks feed an Outcome, and pumps the main loop until the completion has run and
 * background work has settled. Simulated platform pieces let the tests check when progress
 * arrives, that exports run one at a time, and what happens on failure and to names near the
 * output. These pieces are an export gate that holds the export at set fractions, virtual time,
 * injected write and removal failures, and log capture.
 */
#include "recording/composer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <tuple>
#include <vector>

#include <plat/av/asset.h>
#include <plat/av/error.h>
#include <plat/av/image_generator.h>
#include <plat/av/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/file_identity.h>
#include <plat/fs/files.h>
#include <plat/fs/sim.h>
#include <plat/log/log.h>
#include <plat/testing/settle.h>
#include <plat/testing/wait.h>

#include "recording_fixture.h"

namespace molk_zuzo {
namespace {

using plat::dispatch::MainLoop;
using plat::fs::Url;
using plat::media::MediaType;

// What one export reported, gathered from the threads it reports on.
class Outcome {
 public:
  // Each value is appended under the mutex, and a call off the main thread fails the test. The
  // lambda captures this, so the Outcome must outlive the export.
  Composer::Progress progress() {
    return [this](float value) {
      EXPECT_TRUE(plat::dispatch::is_main_thread());
      std::lock_guard lock(mutex_);
      values_.push_back(value);
    };
  }
  // Records the URL, the error and whether it ran on the main thread, then takes a process-wide
  // sequence number from order_counter so tests can tell which of several exports finished first.
  // The on_completion hook runs last, still holding the lock and on the completion's thread.
  Composer::Completion completion() {
    return [this](std::optional<Url> url, std::optional<plat::base::Error> error) {
      std::lock_guard lock(mutex_);
      url_ = std::move(url);
      error_ = std::move(error);
      on_main_ = plat::dispatch::is_main_thread();
      // Pre-increment makes the first completion 1, so completed_at_ of 0 means the completion has
      // not run yet.
      completed_at_ = ++order_counter();
      if (on_completion_) on_completion_();
    };
  }
  // Runs inside the completion, on its thread.
  void on_completion(std::function<void()> work) { on_completion_ = std::move(work); }

  // Until the completion has run and the work after it (the raw clip's removal) is done.
  bool wait() {
    // run_until pumps the main loop so queued progress calls are delivered; settle then waits for
    // queued background work before the test inspects the file system.
    return MainLoop::run_until([this] { return completed(); }) && plat::testing::settle();
  }
  bool completed() const {
    std::lock_guard lock(mutex_);
    return completed_at_ > 0;
  }
  std::vector<float> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::optional<Url> url() const { return url_; }
  std::optional<plat::base::Error> error() const { return error_; }
  bool on_main() const { return on_main_; }
  int completed_at() const { return completed_at_; }

 private:
  // A function-local static shared by every Outcome, so completion numbers are comparable across
  // instances and keep rising from one test to the next.
  static int& order_counter() {
    static int counter = 0;
    return counter;
  }

  mutable std::mutex mutex_;
  std::vector<float> values_;
  std::optional<Url> url_;
  std::optional<plat::base::Error> error_;
  // Starts true, so EXPECT_FALSE(on_main()) passes only once a completion has actually run off the
  // main thread.
  bool on_main_ = true;
  int completed_at_ = 0;
  std::function<void()> on_completion_;
};

class ComposerTest : public testing::RecordingTest {
 protected:
  Url raw() const { return documents("video_raw.mp4"); }
  Url upright() const { return documents("video_raw_rotate.mp4"); }

  // ASSERT in a void helper returns only from this helper; the calling test keeps running after a
  // failed write.
  void record(const Url& url, testing::MovieSpec spec = {}) {
    ASSERT_EQ(testing::write_movie(url.path(), spec), plat::av::WriterStatus::completed);
  }
  // Always asks for MP4 and routes both callbacks into the given Outcome.
  void compose(const Url& source, const Url& output, Outcome& outcome) {
    Composer::compose(plat::av::FileType::mp4, source, output, outcome.progress(),
                      outcome.completion());
  }
};

// Yields an empty Size when the file has no video track, which no expected size in these tests
// equals.
plat::geo::Size video_size(const Url& url) {
  const auto tracks = plat::av::Asset::open(url)->tracks(MediaType::video);
  return tracks.empty() ? plat::geo::Size{} : tracks.front().natural_size();
}

plat::gfx::Image first_picture(const Url& url) {
  const auto image = plat::av::ImageGenerator::make(plat::av::Asset::open(url))
                         ->image_at(plat::media::Time::zero());
  EXPECT_TRUE(image.ok());
  return *image;
}

// A 1280x720 landscape source becomes a 540x960 portrait output: turned to 720x1280, then scaled
// by 0.75 down to the preset size.
TEST_F(ComposerTest, TurnsTheClipUprightAtThePresetSizeAndRemovesTheRawClip) {
  testing::MovieSpec spec;
  spec.width = 1280;
  spec.height = 720;
  record(raw(), spec);
  plat::log::sim::Capture console;
  Outcome outcome;
  compose(raw(), upright(), outcome);
  ASSERT_TRUE(outcome.wait());

  EXPECT_EQ(outcome.url(), upright());
  EXPECT_EQ(outcome.error(), std::nullopt);
  // The completion is expected off the main thread.
  EXPECT_FALSE(outcome.on_main());
  EXPECT_FALSE(plat::fs::exists(raw().path()));
  EXPECT_TRUE(console.contains("file video_raw removed"));

  const auto asset = plat::av::Asset::open(upright());
  EXPECT_EQ(video_size(upright()), (plat::geo::Size{540, 960}));
  EXPECT_EQ(asset->tracks(MediaType::audio).size(), 1u);
  // The default spec has 6 frames at 30 per second, so 0.2 s, with 0.04 s of slack.
  EXPECT_NEAR(asset->duration().seconds(), 0.2, 0.04);
  // The source's top-left marker is at the top right; its top edge became the right edge.
  const auto picture = first_picture(upright());
  // Corner 1 is the top-right 40-pixel square, where the white marker (255) should now be, while
  // corner 0 shows frame 0's flat grey of 25.
  EXPECT_GT(testing::corner_luma(picture, 1, 40), 200);
  EXPECT_LT(testing::corner_luma(picture, 0, 40), 100);
  // The centre level reads back as frame 0, so the export starts at the first frame.
  EXPECT_EQ(testing::frame_number(picture), 0);
}

// The default 160x96 clip is smaller than the preset, so it is only turned, to 96x160, not scaled.
TEST_F(ComposerTest, SmallClipsKeepTheirTurnedSize) {
  record(raw());
  Outcome outcome;
  compose(raw(), upright(), outcome);
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(video_size(upright()), (plat::geo::Size{96, 160}));
}

TEST_F(ComposerTest, ProgressEveryTenthOfASecondWhileTheExportRunsAndNoneAfter) {
  // With virtual time only MainLoop::advance moves the progress timer.
  plat::clock::sim::use_virtual_time();
  // Twelve frames make a 0.4 s clip.
  record(raw(), {.frames = 12});
  // The gate stops the export at 0.3 and again at 0.7 of its progress.
  plat::av::sim::ExportGate gate({0.3, 0.7});
  Outcome outcome;
  compose(raw(), upright(), outcome);

  ASSERT_TRUE(gate.wait_until_held());
  // At one tick per 0.1 s, advancing 0.35 s fires three ticks, all while the export is held at
  // 0.3.
  MainLoop::advance(0.35);
  ASSERT_EQ(outcome.values().size(), 3u);
  gate.release();
  ASSERT_TRUE(gate.wait_until_held());
  // One more tick, while the export is held at 0.7.
  MainLoop::advance(0.1);
  gate.release();
  ASSERT_TRUE(outcome.wait());
  // After completion the timer must still exist but be invalidated, and the extra second advanced
  // next must add no value.
  const auto timer = Composer::timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->is_valid());
  MainLoop::advance(1.0);

  const auto values = outcome.values();
  // Three values from the first hold, in [0.3, 0.7), and one from the second, in [0.7, 1].
  ASSERT_EQ(values.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(values[i], 0.3f);
    EXPECT_LT(values[i], 0.7f);
  }
  EXPECT_GE(values[3], 0.7f);
  EXPECT_LE(values[3], 1.0f);
}

// The first progress call releases the gate and then blocks the main thread until the timer is
// invalidated. This shows that the export ends and stops the timer without the main thread, and
// that the completion does not run before that progress call returns.
TEST_F(ComposerTest, AnExportEndingWhileProgressRunsCompletesAfterItWithoutWaitingForMain) {
  plat::clock::sim::use_virtual_time();
  record(raw(), {.frames = 12});
  plat::av::sim::ExportGate gate({0.5});
  Outcome outcome;
  int progress_calls = 0;
  bool timer_stopped = false;
  // Starts true so the test fails if the progress callback never got that far.
  bool completed_during_progress = true;
  const Composer::Progress progress = [&](float) {
    if (++progress_calls > 1) return;
    // The export ends while this call runs on the main thread; its end must not wait for it.
    gate.release();
    const auto timer = Composer::timer();
    timer_stopped = plat::testing::wait_until([&] { return !timer->is_valid(); });
    completed_during_progress = outcome.completed();
  };
  Composer::compose(plat::av::FileType::mp4, raw(), upright(), progress, outcome.completion());
  ASSERT_TRUE(gate.wait_until_held());
  // One tick delivers the first and only progress call.
  MainLoop::advance(0.1);
  ASSERT_TRUE(outcome.wait());
  // Further time must not bring a second progress call.
  MainLoop::advance(0.5);

  EXPECT_TRUE(timer_stopped);
  EXPECT_FALSE(completed_during_progress);
  EXPECT_EQ(progress_calls, 1);
  EXPECT_EQ(outcome.url(), upright());
  EXPECT_FALSE(outcome.on_main());
  EXPECT_FALSE(plat::fs::exists(raw().path()));
}

// Two ways to fail mid-export; the test expects an error code of 0 exactly in the disk-full case
// and a nonzero one otherwise.
TEST_F(ComposerTest, AFailedExportKeepsTheRawClipAndReportsTheError) {
  struct Case {
    const char* what;
    std::function<void(const Url&)> fail;
    bool no_space;
  };
  const Case cases[] = {
      {"disk full while writing",
       [](const Url& output) {
         // The output under whichever name it is written.
         plat::fs::sim::fail_writes_after(output.deleting_last_component().path() + "/*" +
                                              output.deleting_extension().last_component() + "*",
                                          2'000);
       },
       true},
      {"write failure",
       [](const Url&) {
         // The export fails with write_failed once it reaches half way.
         plat::av::sim::fail_export(0.5, plat::av::make_error(plat::av::ErrorCode::write_failed,
                                                              "cannot write the export"));
       },
       false},
  };
  record(raw());
  for (const Case& c : cases) {
    // A distinct output name per case, so nothing one case leaves behind can satisfy the next
    // case's checks.
    const Url output =
        documents(std::string("upright-") + (c.no_space ? "full" : "failed") + ".mp4");
    c.fail(output);
    plat::log::sim::Capture console;
    Outcome outcome;
    compose(raw(), output, outcome);
    ASSERT_TRUE(outcome.wait()) << c.what;
    ASSERT_TRUE(outcome.error()) << c.what;
    EXPECT_EQ(outcome.error()->code == 0, c.no_space)
        << c.what << ": " << outcome.error()->description;
    EXPECT_EQ(outcome.url(), std::nullopt) << c.what;
    EXPECT_FALSE(outcome.on_main()) << c.what;
    EXPECT_TRUE(plat::fs::exists(raw().path())) << c.what;
    // A failed export must leave nothing at the output name.
    EXPECT_FALSE(plat::fs::exists(output.path())) << c.what << ": no partial upright file";
    EXPECT_TRUE(console.contains(outcome.error()->description)) << c.what;
    // Resetting clears the injected failures and the sandbox setting, so the sandbox is set again
    // before the next case.
    plat::fs::sim::reset();
    plat::fs::sim::set_sandbox(sandbox_.path());
  }
}

// A source with no video track and a failed session creation must both still call the completion
// with a nonzero error, report no progress and leave the raw clip in place.
TEST_F(ComposerTest, ClipsThatCannotBeExportedStillComplete) {
  struct Case {
    const char* what;
    bool video;
    int failed_sessions;
    std::string line;
  };
  const Case cases[] = {
      {"no video track", false, 0, "failed to get track video_raw.mp4."},
      {"no export session", true, 1, "failed to create session."},
  };
  for (const Case& c : cases) {
    // Removes the previous case's clip; the result is ignored because the first case has none to
    // remove.
    std::ignore = plat::fs::remove(raw().path());
    record(raw(), {.video = c.video});
    plat::av::sim::fail_export_creation(c.failed_sessions);
    plat::log::sim::Capture console;
    Outcome outcome;
    compose(raw(), upright(), outcome);
    // The log line is checked before waiting, so it must be printed during the compose call
    // itself.
    EXPECT_EQ(console.printed(), std::vector<std::string>{c.line}) << c.what;
    ASSERT_TRUE(outcome.wait()) << c.what;
    ASSERT_TRUE(outcome.error()) << c.what;
    EXPECT_NE(outcome.error()->code, 0) << c.what;
    EXPECT_EQ(outcome.url(), std::nullopt) << c.what;
    EXPECT_FALSE(outcome.on_main()) << c.what;
    EXPECT_TRUE(outcome.values().empty()) << c.what;
    EXPECT_TRUE(plat::fs::exists(raw().path())) << c.what;
    EXPECT_FALSE(plat::fs::exists(upright().path())) << c.what;
  }
}

// Three exports to the same output: the first is held by the gate while the second and a third,
// whose source does not exist, are queued behind it.
TEST_F(ComposerTest, ExportsRunOneAfterAnotherInRequestOrder) {
  const Url first_raw = documents("first.mp4");
  const Url second_raw = documents("second.mp4");
  record(first_raw, {.width = 160, .height = 96});
  record(second_raw, {.width = 128, .height = 64});
  plat::av::sim::ExportGate gate({0.5});
  Outcome first, second, third;
  plat::geo::Size first_output_size;
  // Runs inside the first completion, before the second export can overwrite the output, so it
  // catches the first result: 160x96 turned to 96x160.
  first.on_completion([&] { first_output_size = video_size(upright()); });
  compose(first_raw, upright(), first);
  ASSERT_TRUE(gate.wait_until_held());
  compose(second_raw, upright(), second);
  compose(documents("missing.mp4"), upright(), third);
  // A quarter second passes while the first is held; the queued exports must neither complete nor
  // fail early.
  MainLoop::advance(0.25);
  EXPECT_FALSE(second.completed());
  EXPECT_FALSE(third.completed());
  gate.release();
  ASSERT_TRUE(third.wait());

  EXPECT_LT(first.completed_at(), second.completed_at());
  EXPECT_LT(second.completed_at(), third.completed_at());
  EXPECT_EQ(first_output_size, (plat::geo::Size{96, 160}));
  EXPECT_EQ(second.url(), upright());
  // The final output is the second clip, 128x64 turned to 64x128.
  EXPECT_EQ(video_size(upright()), (plat::geo::Size{64, 128}));
  EXPECT_TRUE(third.error());
  EXPECT_FALSE(plat::fs::exists(first_raw.path()));
  EXPECT_FALSE(plat::fs::exists(second_raw.path()));
}

// The raw clip is replaced while its export is held. The output must still come from the original
// 160x96 clip, and the new 128x64 clip must survive the clean-up.
TEST_F(ComposerTest, ANewClipUnderTheSameNameIsNeitherExportedNorRemoved) {
  record(raw(), {.width = 160, .height = 96});
  plat::av::sim::ExportGate gate({0.5});
  Outcome outcome;
  compose(raw(), upright(), outcome);
  ASSERT_TRUE(gate.wait_until_held());
  // The next recording replaces the raw clip while the export runs.
  ASSERT_TRUE(plat::fs::remove(raw().path()));
  record(raw(), {.width = 128, .height = 64});
  gate.release();
  ASSERT_TRUE(outcome.wait());

  EXPECT_EQ(outcome.error(), std::nullopt);
  EXPECT_EQ(video_size(upright()), (plat::geo::Size{96, 160}));
  EXPECT_EQ(video_size(raw()), (plat::geo::Size{128, 64}));
}

// After a successful export, Documents holds only the output: the raw clip is removed and no
// temporary name remains.
TEST_F(ComposerTest, NoSecondNameIsLeftBehind) {
  record(raw());
  Outcome outcome;
  compose(raw(), upright(), outcome);
  ASSERT_TRUE(outcome.wait());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(documents("").path())) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"video_raw_rotate.mp4"});
}

// While the export is held the output name must not exist; afterwards neither the dot-prefixed
// partial name nor any other leftover remains.
TEST_F(ComposerTest, TheOutputNameAppearsOnlyWhenTheMovieIsWhole) {
  record(raw(), {.width = 160, .height = 96});
  plat::av::sim::ExportGate gate({0.5});
  Outcome outcome;
  compose(raw(), upright(), outcome);
  ASSERT_TRUE(gate.wait_until_held());
  EXPECT_FALSE(plat::fs::exists(upright().path()));
  gate.release();
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.url(), upright());
  EXPECT_EQ(video_size(upright()), (plat::geo::Size{96, 160}));
  EXPECT_FALSE(plat::fs::exists(documents(".video_raw_rotate-partial.mp4").path()));
}

// A symbolic link placed at the output name or at the partial name must end up replaced by a
// regular movie file; the linked file keeps its text and a dangling target is never created.
TEST_F(ComposerTest, LinksAtTheOutputAndPartialNamesAreReplacedNotWrittenThrough) {
  plat::fs::sim::ScratchDirectory outside;
  const std::string kept = outside.path() + "/kept.txt";
  std::ofstream(kept) << "not a movie";
  struct Case {
    const char* what;
    Url link;
    std::string target;
  };
  const Case cases[] = {
      {"output to a file", upright(), kept},
      {"partial to a file", documents(".video_raw_rotate-partial.mp4"), kept},
      {"partial to nothing", documents(".video_raw_rotate-partial.mp4"),
       outside.path() + "/missing.mp4"},
  };
  for (const Case& c : cases) {
    // Recorded again in each case because the previous export removed the raw clip.
    record(raw());
    std::filesystem::create_symlink(c.target, c.link.path());
    Outcome outcome;
    compose(raw(), upright(), outcome);
    ASSERT_TRUE(outcome.wait()) << c.what;
    EXPECT_EQ(outcome.error(), std::nullopt) << c.what;
    EXPECT_FALSE(std::filesystem::is_symlink(upright().path())) << c.what;
    EXPECT_EQ(video_size(upright()), (plat::geo::Size{96, 160})) << c.what;
    EXPECT_FALSE(plat::fs::name_exists(documents(".video_raw_rotate-partial.mp4").path()))
        << c.what;
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a movie") << c.what;
    EXPECT_FALSE(plat::fs::name_exists(outside.path() + "/missing.mp4")) << c.what;
  }
}

// A leftover link to the raw clip, named after it, must be removed by the export, while another
// file under a similar name is kept.
TEST_F(ComposerTest, SecondNamesLeftByAnEndedProcessAreRemovedAtTheFirstExport) {
  record(raw());
  const Url left = documents(".video_raw-0B5C9E42-6A0D-4F6B-9C36-2D8A4C1E7F90.mp4");
  ASSERT_TRUE(plat::fs::link_file(raw().path(), left.path()));
  const Url other = documents(".video_raw-notes.mp4");
  record(other);
  Outcome outcome;
  compose(raw(), upright(), outcome);
  ASSERT_TRUE(outcome.wait());
  EXPECT_FALSE(plat::fs::exists(left.path()));
  EXPECT_TRUE(plat::fs::exists(other.path())) << "not a second name";
}

// Three stages: with nothing present nothing is logged. With the raw clip's removal failing, one
// line other than the success line is logged and the clip stays. After reset the success line
// appears, the raw clip goes and the upright output is kept.
TEST_F(ComposerTest, RemovingTheRawClip) {
  plat::log::sim::Capture console;
  Composer::remove_raw_and_raw_rotate();
  EXPECT_TRUE(console.printed().empty()) << "nothing to remove";

  record(raw());
  record(upright());
  plat::fs::sim::fail_remove(raw().path());
  Composer::remove_raw_and_raw_rotate();
  ASSERT_EQ(console.printed().size(), 1u);
  EXPECT_NE(console.printed().front(), "file video_raw removed");
  EXPECT_TRUE(plat::fs::exists(raw().path()));

  plat::fs::sim::reset();
  plat::fs::sim::set_sandbox(sandbox_.path());
  Composer::remove_raw_and_raw_rotate();
  EXPECT_EQ(console.printed().back(), "file video_raw removed");
  EXPECT_FALSE(plat::fs::exists(raw().path()));
  EXPECT_TRUE(plat::fs::exists(upright().path()));
}

}  // namespace
}  // namespace molk_zuzo
