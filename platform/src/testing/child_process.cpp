/*
 * Runs a program as a child process and talks to it line by line over one Unix socket connected to
 * its standard input and output. Reads collect into unread_ under poll-based deadlines scaled by
 * patient_seconds; next_line splits off complete lines, and send writes one line. wait drains the
 * output until the child closes it, then reaps the child and caches how it ended. The destructor
 * kills and reaps a child that was never waited for. Failures are reported through gtest rather
 * than exceptions.
 */
#include <plat/testing/child_process.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <plat/testing/deadline.h>

namespace plat::testing {
namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double patient_deadline() { return steady_seconds() + patient_seconds(120); }

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    ADD_FAILURE() << "no socket pair";
    return;
  }
  std::vector<char*> argv;
  // argv points into arguments and is built before fork, so the child needs no allocation.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Between fork and exec the child calls only async-signal-safe functions.
  pid_ = ::fork();
  if (pid_ == 0) {
    // One socket end becomes both stdin and stdout. dup2 does not carry over close-on-exec, while
    // the original ends close at exec. Exit code 126 marks a failed dup2, and 127 marks a failed
    // exec.
    if (::dup2(ends[1], 0) < 0 || ::dup2(ends[1], 1) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  channel_ = ends[0];
  if (pid_ < 0) ADD_FAILURE() << "no child process";
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !end_) {
    kill();
    wait();
  }
  if (channel_ >= 0) ::close(channel_);
}

ChildProcess::Read ChildProcess::read_more(double deadline_seconds) {
  for (;;) {
    const double left = deadline_seconds - steady_seconds();
    pollfd readable{channel_, POLLIN, 0};
    // The extra millisecond avoids waking just before the deadline and then polling again with
    // zero.
    const int ready = left > 0 ? ::poll(&readable, 1, static_cast<int>(left * 1000) + 1) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Read::timed_out;
    char buffer[256];
    const ssize_t n = ::read(channel_, buffer, sizeof buffer);
    // A read error is treated like end of file.
    if (n <= 0) return Read::ended;
    unread_.append(buffer, static_cast<size_t>(n));
    return Read::more;
  }
}

std::optional<std::string> ChildProcess::next_line() {
  // One deadline covers all the reads needed for this line.
  const double deadline = patient_deadline();
  for (;;) {
    if (const auto newline = unread_.find('\n'); newline != std::string::npos) {
      std::string line = unread_.substr(0, newline);
      unread_.erase(0, newline + 1);
      return line;
    }
    const Read read = read_more(deadline);
    if (read == Read::timed_out) ADD_FAILURE() << "the child printed no line in time";
    // At end of file, any text after the last newline stays in unread_.
    if (read != Read::more) return std::nullopt;
  }
}

void ChildProcess::send(const std::string& line) {
  const std::string text = line + "\n";
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE.
  const ssize_t sent = ::send(channel_, text.data(), text.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(text.size())) {
    ADD_FAILURE() << "the child did not take \"" << line << "\"";
  }
}

// Half-closes the socket so the child sees end of input while its output can still be read.
void ChildProcess::close_input() { ::shutdown(channel_, SHUT_WR); }

void ChildProcess::kill() {
  if (pid_ > 0 && !end_) ::kill(pid_, SIGKILL);
}

ChildEnd ChildProcess::wait() {
  // A cached end is returned again; with no child process, the result is a default ChildEnd.
  if (end_ || pid_ <= 0) return end_.value_or(ChildEnd{});
  // The child's end closes its side of the connection.
  const double deadline = patient_deadline();
  Read read;
  do {
    read = read_more(deadline);
  } while (read == Read::more);
  // After a timeout the child is killed, so the blocking waitpid below returns.
  if (read == Read::timed_out) {
    ADD_FAILURE() << "the child did not end in time";
    ::kill(pid_, SIGKILL);
  }
  int status = 0;
  ChildEnd end;
  if (::waitpid(pid_, &status, 0) == pid_) {
    if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  end_ = end;
  return end;
}

}  // namespace plat::testing
