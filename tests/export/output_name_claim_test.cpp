// The partial file as an export's claim on its output name: exports of other processes (the
// export_host program) and of this one, a host's file that appears under the output name during
// an export, and what else may stand at the partial name.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <plat/av/error.h>
#include <plat/dispatch/semaphore.h>
#include <plat/fs/file_identity.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>
#include <plat/testing/deadline.h>
#include <plat/testing/open_files.h>

#include "export_host_process.h"
#include "exporter_fixture.h"

namespace molk_zuzo::testing {
namespace {

using plat::av::ExportStatus;

// Adds to ExporterTest a way to hold an in-process export at its first progress report. A test can
// then change the files around the export while it is under way.
class OutputNameClaimTest : public ExporterTest {
 protected:
  // Starts `exporter`'s export and holds it at its first progress report until `go_on`.
  void start_held(const std::shared_ptr<CaptureEngineSessionExporter>& exporter,
                  Reported& reported) {
    // The handler holds only on its first call: held_ turns true then, and every later report
    // returns at once. That first call signals under_way_ and then blocks the reporting thread on
    // go_on_ until the test calls go_on.
    exporter->export_asset(
        nullptr,
        [this](float) {
          if (held_.exchange(true)) return;
          under_way_.signal();
          go_on_.wait();
        },
        reported.handler());
    // When no report comes within the deadline, this fails and returns from this helper only, so
    // callers go on after it.
    ASSERT_TRUE(under_way_.wait_for(plat::testing::patient_seconds(60)));
  }
  void go_on() { go_on_.signal(); }

 private:
  // exchange makes the hold happen once even if reports come from more than one thread.
  std::atomic<bool> held_ = false;
  plat::dispatch::Semaphore under_way_;
  plat::dispatch::Semaphore go_on_;
};

TEST_F(OutputNameClaimTest, TwoProcessesExportingToOneNameGiveOneWholeMovie) {
  const plat::fs::Url source = clip("clip");
  struct Case {
    const char* name;
    bool second_ends_first;
  };
  // The second process is ended either while the first is still held or after the first has
  // finished.
  const Case cases[] = {
      {"the first finishes while the second runs", false},
      {"the second ends by exit before the first finishes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the processes that reported "completed"; exactly one must.
    int successes = 0;
    {
      // The host processes live in this scope, so they are gone before the checks on the files
      // left behind.
      ExportHostProcess first(source, output());
      ASSERT_EQ(first.next_line(), "exporting");
      ExportHostProcess second(source, output());
      // The first holds its export at its third frame, so the second finds the name taken and must
      // fail at setup.
      const auto second_said = second.next_line();
      ASSERT_TRUE(second_said);
      const std::string setup_failure =
          to_error(CaptureEngineSessionExporterError::setup_failure).description;
      EXPECT_EQ(*second_said, "failed: " + setup_failure);
      const auto end_second = [&] {
        if (*second_said == "completed") ++successes;
        second.send("exit");
        EXPECT_EQ(second.wait().exit_status, 0);
      };
      if (c.second_ends_first) end_second();
      first.send("go");
      const auto report = first.next_line();
      if (report == "completed") {
        ++successes;
        // Whole the moment it is reported, while the other process may still run.
        expect_whole_clip_under_output();
      }
      first.send("exit");
      EXPECT_EQ(first.wait().exit_status, 0);
      if (!c.second_ends_first) end_second();
      EXPECT_EQ(report, "completed");
      // The second process's only console line names both the output and its partial file.
      const std::string refusal = "CaptureEngineSessionExporter, could not setup a writer for " +
                                  output().path() + ": " + partial().path() +
                                  " is being written by another export";
      EXPECT_EQ(second.console(), std::vector<std::string>{refusal});
    }
    EXPECT_EQ(successes, 1);
    expect_whole_clip_under_output();
    EXPECT_FALSE(plat::fs::name_exists(partial().path()));
    // The movie is removed so that the next case starts with nothing at the output name.
    ASSERT_TRUE(plat::fs::remove(output().path()).ok());
  }
}

// The host forks while its export is held, and the child calls exit. The export must still
// complete whole, leaving no partial file behind.
TEST_F(OutputNameClaimTest, AForkedChildThatCallsExitLeavesTheExportWhole) {
  ExportHostProcess host(clip("clip"), output());
  ASSERT_EQ(host.next_line(), "exporting");
  host.send("fork-exit");
  EXPECT_EQ(host.next_line(), "completed");
  host.send("exit");
  EXPECT_EQ(host.wait().exit_status, 0);
  expect_whole_clip_under_output();
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
}

// While the export is held, a file is put under the output name. The export must then fail with
// "<output> exists", keep that file's bytes, remove its own partial file and leave no descriptor
// open on it.
TEST_F(OutputNameClaimTest, AFileTheHostPutsUnderTheOutputNameDuringTheExportIsKept) {
  const auto exporter = exporter_of(clip("clip"));
  Reported reported;
  start_held(exporter, reported);
  const plat::base::Data hosts_file(std::vector<uint8_t>{'h', 'o', 's', 't'});
  ASSERT_TRUE(plat::fs::write_file_atomically(output().path(), hosts_file));
  // The partial file's identity is taken while it exists, so that open descriptors can be looked
  // for after it is removed.
  const auto written = plat::fs::file_identity(partial().path());
  ASSERT_TRUE(written);
  go_on();
  ASSERT_TRUE(reported.wait());
  ASSERT_FALSE(reported.result().ok());
  EXPECT_EQ(reported.result().error().description, output().path() + " exists");
  EXPECT_EQ(*plat::fs::read_file(output().path()), hosts_file);
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
  // The removed partial file's space is given back: nothing of the process holds it open.
  EXPECT_EQ(plat::testing::descriptors_open_on(*written), std::vector<int>{});
}

// Once an export has finished, while its exporter or session still lives, the process holds
// nothing of its output: no descriptor is open on the file and another process can lock it.
TEST_F(OutputNameClaimTest, AFinishedExportLetsGoOfItsOutput) {
  for (const Export& e : both_exports()) {
    SCOPED_TRACE(e.name);
    // Receives what the run keeps alive, so that the output is checked while the exporter or
    // session still lives.
    std::shared_ptr<void> kept;
    const auto exported = e.run(output(), kept);
    ASSERT_TRUE(exported.ok()) << exported.error().description;
    e.expect_whole(output());
    expect_let_go(output());
    ASSERT_TRUE(plat::fs::remove(output().path()).ok());
  }
}

TEST_F(OutputNameClaimTest, WhatIsNeitherAFileNorALinkAtThePartialNameIsKept) {
  const plat::fs::Url source = clip("clip");
  // A file inside the folder case, whose survival shows the folder was not removed.
  const std::string inside = partial().path() + "/keep";
  struct Case {
    const char* name;
    std::function<bool()> make;
    std::function<bool()> still_there;
  };
  const Case cases[] = {
      {"a folder with a file",
       [&] {
         return plat::fs::create_directories(partial().path()).ok() &&
                plat::fs::create_file(inside).ok();
       },
       [&] { return plat::fs::exists(inside); }},
      {"a FIFO", [&] { return ::mkfifo(partial().path().c_str(), 0600) == 0; },
       [&] {
         // lstat looks at the name itself, so only a FIFO standing at the partial name passes.
         struct stat info {};
         return ::lstat(partial().path().c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make());
    plat::log::sim::Capture console;
    Reported reported;
    exporter_of(source)->export_asset(nullptr, nullptr, reported.handler());
    ASSERT_TRUE(reported.wait());
    expect_writer_refused(reported, console);
    EXPECT_TRUE(c.still_there());
    EXPECT_FALSE(plat::fs::name_exists(output().path()));
    // Clears the partial name between cases, whatever kind of entry stands there.
    std::filesystem::remove_all(partial().path());
  }
}

// A URL marked as a directory fails at setup. Neither that folder nor a partial name is made: for
// "outdir" that would be ".outdir-partial", as "out.mp4" gets ".out-partial.mp4".
TEST_F(OutputNameClaimTest, ADirectoryUrlIsRefused) {
  const plat::fs::Url folder = plat::fs::Url::file(documents("outdir").path(), true);
  auto exporter = exporter_of(clip("clip"));
  exporter->set_output_url(folder);
  plat::log::sim::Capture console;
  Reported reported;
  exporter->export_asset(nullptr, nullptr, reported.handler());
  ASSERT_TRUE(reported.wait());
  ASSERT_FALSE(reported.result().ok());
  EXPECT_EQ(reported.result().error(), to_error(CaptureEngineSessionExporterError::setup_failure));
  EXPECT_EQ(console.printed(),
            std::vector<std::string>{"CaptureEngineSessionExporter, could not setup a writer for " +
                                     folder.path() + ": " + folder.path() + " is a directory"});
  EXPECT_FALSE(plat::fs::name_exists(documents("outdir").path()));
  EXPECT_FALSE(plat::fs::name_exists(documents(".outdir-partial").path()));
}

TEST_F(OutputNameClaimTest, TheUprightExportLeavesAnotherProcesssExportAlone) {
  const plat::fs::Url source = clip("clip");
  ExportHostProcess host(source, output());
  ASSERT_EQ(host.next_line(), "exporting");

  // Composing upright to a name that another process is exporting to fails with the busy code. The
  // host's export then completes whole.
  const auto composed = compose_upright(clip("raw"), output());
  ASSERT_FALSE(composed.ok());
  EXPECT_EQ(composed.error().code, plat::base::code::busy);

  host.send("go");
  EXPECT_EQ(host.next_line(), "completed");
  host.send("exit");
  EXPECT_EQ(host.wait().exit_status, 0);
  expect_whole_clip_under_output();
}

}  // namespace
}  // namespace molk_zuzo::testing
