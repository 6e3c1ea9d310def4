#pragma once
// A second program run by a test, talked to through its standard input and output (one
// connection for both). Waits give up after a patient while (see deadline.h), as a test failure.
// A child still running when its object goes is killed. One object belongs to one thread.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace plat::testing {

// How a child ended.
struct ChildEnd {
  std::optional<int> exit_status;
  std::optional<int> signal;
};

class ChildProcess {
 public:
  // Starts `arguments`, the program's path first.
  explicit ChildProcess(std::vector<std::string> arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the child prints, without its newline; none when the child ended first, or
  // printed nothing in time.
  std::optional<std::string> next_line();
  // Writes `line` and a newline to the child's standard input.
  void send(const std::string& line);
  // Ends the child's standard input.
  void close_input();
  void kill();
  // The child's end, once it has ended; a child that has not ended in time is killed.
  ChildEnd wait();

 private:
  enum class Read { more, ended, timed_out };
  // Reads what the child has printed, waiting until `deadline_seconds` on the steady clock.
  Read read_more(double deadline_seconds);

  pid_t pid_ = -1;
  // The test's end of the child's standard input and output.
  int channel_ = -1;
  std::string unread_;
  std::optional<ChildEnd> end_;
};

}  // namespace plat::testing
