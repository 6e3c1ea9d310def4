// Exports that end with their process: a host (the export_cut_short program) ends while an export
// runs, and the next export to the same name, in this process, must find the name free and work.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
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

#include "exporter_fixture.h"

namespace molk_zuzo::testing {
namespace {

using plat::av::ExportStatus;

// How a run of export_cut_short ended.
struct ChildEnd {
  bool under_way = false;
  std::optional<int> exit_status;
  std::optional<int> signal;
};

// Runs export_cut_short on `source` into `output`, ending as `how` says; a child told to wait is
// killed once its export is under way. A child still running at the deadline is killed too.
ChildEnd run_cut_short(const plat::fs::Url& source, const plat::fs::Url& output,
                       const std::string& how) {
  ChildEnd end;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return end;
  }
  std::string program = EXPORT_CUT_SHORT_PROGRAM, from = source.path(), to = output.path(),
              way = how;
  char* argv[] = {program.data(), from.data(), to.data(), way.data(), nullptr};
  // Between fork and exec the child calls only async-signal-safe functions.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(out[1], 1) < 0) ::_exit(126);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    ADD_FAILURE() << "no child process";
    return end;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(plat::testing::patient_seconds(120));
  std::string printed;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{out[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ADD_FAILURE() << "export_cut_short " << how << " did not end in time";
      ::kill(pid, SIGKILL);
      break;
    }
    char buffer[64];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    printed.append(buffer, static_cast<size_t>(n));
    if (!end.under_way && printed.find("exporting\n") != std::string::npos) {
      end.under_way = true;
      if (how == "wait") ::kill(pid, SIGKILL);
    }
  }
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  return end;
}

class CutShortExportTest : public ExporterTest {
 protected:
  // Exports `source` into `output()` and checks that the movie decodes back whole.
  void expect_next_export_works(const plat::fs::Url& source) {
    Reported reported;
    exporter_of(source)->export_asset(nullptr, nullptr, reported.handler());
    ASSERT_TRUE(reported.wait());
    ASSERT_TRUE(reported.result().ok()) << reported.result().error().description;
    EXPECT_EQ(*reported.result(), ExportStatus::completed);
    const auto pictures = plat::testing::decode_video_luma(output().path());
    ASSERT_EQ(pictures.size(), 30u);
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(plat::testing::read_counter(pictures[i], 10), static_cast<int>(i));
    }
    EXPECT_FALSE(plat::fs::name_exists(partial().path()));
  }
};

TEST_F(CutShortExportTest, AHostThatEndsDuringAnExportLeavesTheOutputNameFreeForTheNextExport) {
  const plat::fs::Url source = clip("clip");
  struct Case {
    const char* name;
    const char* how;
    std::optional<int> exit_status;
    std::optional<int> signal;
    // Whether the process's end removes the partial file (else the next export does).
    bool partial_removed_at_exit;
  };
  const Case cases[] = {
      {"returns from main", "return", 0, std::nullopt, true},
      {"calls exit on the exporter's queue", "exit", 0, std::nullopt, true},
      {"is killed", "wait", std::nullopt, SIGKILL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildEnd end = run_cut_short(source, output(), c.how);
    ASSERT_TRUE(end.under_way);
    EXPECT_EQ(end.exit_status, c.exit_status);
    EXPECT_EQ(end.signal, c.signal);
    EXPECT_FALSE(plat::fs::name_exists(output().path()));
    EXPECT_EQ(plat::fs::name_exists(partial().path()), !c.partial_removed_at_exit);
    expect_next_export_works(source);
    ASSERT_TRUE(plat::fs::remove(output().path()).ok());
  }
}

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
    ASSERT_TRUE(plat::fs::write_file_atomically(elsewhere,
                                                 plat::base::Data(std::vector<uint8_t>{1, 2, 3})));
    ASSERT_TRUE(c.leave_partial());
    expect_next_export_works(source);
    EXPECT_EQ(plat::fs::read_file(elsewhere)->size(), 3u);
    ASSERT_TRUE(plat::fs::remove(output().path()).ok());
  }
}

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
        if (held.exchange(true)) return;
        under_way.signal();
        go_on.wait();
      },
      first_reported.handler());
  ASSERT_TRUE(under_way.wait_for(plat::testing::patient_seconds(60)));

  plat::log::sim::Capture console;
  Reported second_reported;
  exporter_of(source)->export_asset(nullptr, nullptr, second_reported.handler());
  go_on.signal();
  ASSERT_TRUE(second_reported.wait());
  expect_writer_refused(second_reported, console);

  ASSERT_TRUE(first_reported.wait());
  ASSERT_TRUE(first_reported.result().ok()) << first_reported.result().error().description;
  EXPECT_EQ(*first_reported.result(), ExportStatus::completed);
  EXPECT_EQ(plat::testing::decode_video_luma(output().path()).size(), 30u);
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
}

}  // namespace
}  // namespace molk_zuzo::testing
