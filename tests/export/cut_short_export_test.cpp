// Exports that end with their process: a host (the export_host program) ends while an export
// runs, and the next export to the same name, in this process, must find the name free and work.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <plat/dispatch/semaphore.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>
#include <plat/testing/deadline.h>
#include <plat/testing/movie_probe.h>

#include <molk_zuzo/export/capture_engine_session_exporter.h>

#include "export_host_process.h"
#include "exporter_fixture.h"

namespace molk_zuzo::testing {
namespace {

using plat::av::ExportStatus;

// Adds one shared check to the fixture: a fresh export to the same name must complete, which
// clears any partial file left by an earlier run.
class CutShortExportTest : public ExporterTest {
 protected:
  // Exports `source` into `output()` and checks that the movie decodes back whole.
  void expect_next_export_works(const plat::fs::Url& source) {
    Reported reported;
    exporter_of(source)->export_asset(nullptr, nullptr, reported.handler());
    ASSERT_TRUE(reported.wait());
    ASSERT_TRUE(reported.result().ok()) << reported.result().error().description;
    EXPECT_EQ(*reported.result(), ExportStatus::completed);
    expect_whole_clip_under_output();
    // No partial may remain after a completed export, even when one was left there before it
    // started.
    EXPECT_FALSE(plat::fs::name_exists(partial().path()));
  }
};

// Each case starts a host in a second process and waits for its "exporting" line. The host then
// holds its exporter's input queue after the third frame. The case ends the host as named and
// checks what the ended export left.
TEST_F(CutShortExportTest, AHostThatEndsDuringAnExportLeavesTheOutputNameFreeForTheNextExport) {
  const plat::fs::Url source = clip("clip");
  struct Case {
    const char* name;
    // The command that ends the host once its export is under way; none: the host is killed.
    std::optional<std::string> command;
    // The exit status and signal the host is expected to end with.
    plat::testing::ChildEnd end;
    // Whether the process's end removes the partial file (else the next export does).
    bool partial_removed_at_exit;
  };
  // "return" and "exit" end with status 0, and their process end clears the partial. A kill ends
  // by SIGKILL, so the partial survives for the next export to clear.
  const Case cases[] = {
      {"returns from main", "return", {0, std::nullopt}, true},
      {"calls exit on the exporter's queue", "exit", {0, std::nullopt}, true},
      {"is killed", std::nullopt, {std::nullopt, SIGKILL}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Scoped in a block so the host is gone before the checks below, and killed if it still
      // runs.
      ExportHostProcess host(source, output());
      // A host that never got under way exits 1 and prints no line, so the case stops here.
      ASSERT_EQ(host.next_line(), "exporting");
      if (c.command) {
        host.send(*c.command);
      } else {
        host.kill();
      }
      const plat::testing::ChildEnd end = host.wait();
      EXPECT_EQ(end.exit_status, c.end.exit_status);
      EXPECT_EQ(end.signal, c.end.signal);
    }
    // The output name never appears, because a cut-short export wrote only into the partial.
    EXPECT_FALSE(plat::fs::name_exists(output().path()));
    EXPECT_EQ(plat::fs::name_exists(partial().path()), !c.partial_removed_at_exit);
    expect_next_export_works(source);
    // Removed so the next case starts with the output name free.
    ASSERT_TRUE(plat::fs::remove(output().path()).ok());
  }
}

// Three kinds of stale entry sit at the partial name: a file, a link to a real file, and a
// dangling link. The next export must clear each one and leave the linked file untouched.
TEST_F(CutShortExportTest, AStalePartialNameIsRemovedWithoutFollowingALink) {
  const plat::fs::Url source = clip("clip");
  const std::string elsewhere = documents("elsewhere.mp4").path();
  struct Case {
    const char* name;
    std::function<bool()> leave_partial;
  };
  const Case cases[] = {
      {"a file", [&] { return plat::fs::create_file(partial().path()).ok(); }},
      {"a link to a file elsewhere",
       [&] { return ::symlink(elsewhere.c_str(), partial().path().c_str()) == 0; }},
      {"a link to nothing",
       [&] { return ::symlink(documents("none").path().c_str(), partial().path().c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten in every case, so the size check after the export sees a known 3 bytes.
    ASSERT_TRUE(plat::fs::write_file_atomically(elsewhere,
                                                 plat::base::Data(std::vector<uint8_t>{1, 2, 3})));
    ASSERT_TRUE(c.leave_partial());
    expect_next_export_works(source);
    // Still 3 bytes: the export removed the link itself and neither wrote through it nor truncated
    // its target.
    EXPECT_EQ(plat::fs::read_file(elsewhere)->size(), 3u);
    ASSERT_TRUE(plat::fs::remove(output().path()).ok());
  }
}

// A first export is held in its first progress call. A second export to the same name in this
// process must be refused, and the first must still complete untouched.
TEST_F(CutShortExportTest, AnExportOfThisProcessStillWritingTheNameIsLeftAlone) {
  const plat::fs::Url source = clip("clip");
  const auto first = exporter_of(source);
  plat::dispatch::Semaphore under_way;
  plat::dispatch::Semaphore go_on;
  std::atomic<bool> held = false;
  Reported first_reported;
  first->export_asset(
      nullptr,
      [&](float) {
        // exchange lets only the first progress call hold, so later calls return at once after
        // `go_on`.
        if (held.exchange(true)) return;
        under_way.signal();
        go_on.wait();
      },
      first_reported.handler());
  ASSERT_TRUE(under_way.wait_for(plat::testing::patient_seconds(60)));

  // Capture starts before the second export, so its single refusal line is caught.
  plat::log::sim::Capture console;
  Reported second_reported;
  exporter_of(source)->export_asset(nullptr, nullptr, second_reported.handler());
  // The first export is released only after the second has started, so the second meets a partial
  // still being written.
  go_on.signal();
  ASSERT_TRUE(second_reported.wait());
  expect_writer_refused(second_reported, console);

  ASSERT_TRUE(first_reported.wait());
  ASSERT_TRUE(first_reported.result().ok()) << first_reported.result().error().description;
  EXPECT_EQ(*first_reported.result(), ExportStatus::completed);
  // 30 pictures decode: the refused second export did not disturb the first one's movie.
  EXPECT_EQ(plat::testing::decode_video_luma(output().path()).size(), 30u);
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
}

}  // namespace
}  // namespace molk_zuzo::testing
