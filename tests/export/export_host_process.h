#pragma once
// A run of the export_host program (tests/export/host), a second process that exports a movie
// as the test commands it: its lines on standard output, its commands on standard input. A host
// still running when its run goes is killed.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <plat/fs/url.h>

namespace molk_zuzo::testing {

// How a host ended.
struct HostEnd {
  std::optional<int> exit_status;
  std::optional<int> signal;
};

class ExportHostProcess {
 public:
  // Starts a host exporting `source` into `output`.
  ExportHostProcess(const plat::fs::Url& source, const plat::fs::Url& output);
  ~ExportHostProcess();
  ExportHostProcess(const ExportHostProcess&) = delete;
  ExportHostProcess& operator=(const ExportHostProcess&) = delete;

  // The next line the host prints of its own, without its prefix and newline; none when the host
  // ended first, or printed nothing for a patient while (a test failure).
  std::optional<std::string> next_line();
  // The library's console lines the host printed so far.
  const std::vector<std::string>& console() const { return console_; }
  void send(const std::string& command);
  void kill();
  // The host's end, once it has ended; a host that has not ended after a patient while is
  // killed (a test failure).
  HostEnd wait();

 using Clock = std::chrono::steady_clock;

 private:
  enum class Read { more, ended, timed_out };
  // Reads what the host has printed, waiting until `deadline` for it.
  Read read_more(Clock::time_point deadline);

  pid_t pid_ = -1;
  // The test's end of the host's standard input and output.
  int channel_ = -1;
  std::string unread_;
  std::vector<std::string> console_;
  std::optional<HostEnd> end_;
};

}  // namespace molk_zuzo::testing
