#pragma once
// A run of the export_host program (tests/export/host), a second process that exports a movie
// as the test commands it: its lines on standard output, its commands on standard input. A host
// still running when its run goes is killed.

#include <optional>
#include <string>
#include <vector>

#include <plat/fs/url.h>
#include <plat/testing/child_process.h>

namespace molk_zuzo::testing {

class ExportHostProcess {
 public:
  // Starts a host exporting `source` into `output`.
  ExportHostProcess(const plat::fs::Url& source, const plat::fs::Url& output);

  // The next line the host prints of its own, without its prefix and newline; none when the host
  // ended first, or printed nothing for a patient while (a test failure).
  std::optional<std::string> next_line();
  // The library's console lines the host printed so far.
  const std::vector<std::string>& console() const { return console_; }
  void send(const std::string& command) { child_.send(command); }
  void kill() { child_.kill(); }
  plat::testing::ChildEnd wait() { return child_.wait(); }

 private:
  plat::testing::ChildProcess child_;
  std::vector<std::string> console_;
};

}  // namespace molk_zuzo::testing
