#include "export_host_process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <plat/testing/deadline.h>

namespace molk_zuzo::testing {
namespace {

using Clock = ExportHostProcess::Clock;

constexpr std::string_view own_prefix = "export_host: ";

Clock::time_point patient_deadline() {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                            plat::testing::patient_seconds(120)));
}

}  // namespace

ExportHostProcess::ExportHostProcess(const plat::fs::Url& source, const plat::fs::Url& output) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    ADD_FAILURE() << "no socket pair";
    return;
  }
  std::string program = EXPORT_HOST_PROGRAM, from = source.path(), to = output.path();
  char* argv[] = {program.data(), from.data(), to.data(), nullptr};
  // Between fork and exec the child calls only async-signal-safe functions.
  pid_ = ::fork();
  if (pid_ == 0) {
    if (::dup2(ends[1], 0) < 0 || ::dup2(ends[1], 1) < 0) ::_exit(126);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(ends[1]);
  channel_ = ends[0];
  if (pid_ < 0) ADD_FAILURE() << "no child process";
}

ExportHostProcess::~ExportHostProcess() {
  if (pid_ > 0 && !end_) {
    kill();
    wait();
  }
  if (channel_ >= 0) ::close(channel_);
}

ExportHostProcess::Read ExportHostProcess::read_more(Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd readable{channel_, POLLIN, 0};
    const int ready = left > 0 ? ::poll(&readable, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Read::timed_out;
    char buffer[256];
    const ssize_t n = ::read(channel_, buffer, sizeof buffer);
    if (n <= 0) return Read::ended;
    unread_.append(buffer, static_cast<size_t>(n));
    return Read::more;
  }
}

std::optional<std::string> ExportHostProcess::next_line() {
  const auto deadline = patient_deadline();
  for (;;) {
    if (const auto newline = unread_.find('\n'); newline != std::string::npos) {
      std::string line = unread_.substr(0, newline);
      unread_.erase(0, newline + 1);
      if (line.starts_with(own_prefix)) return line.substr(own_prefix.size());
      console_.push_back(std::move(line));
      continue;
    }
    const Read read = read_more(deadline);
    if (read == Read::timed_out) ADD_FAILURE() << "the export host printed no line in time";
    if (read != Read::more) return std::nullopt;
  }
}

void ExportHostProcess::send(const std::string& command) {
  const std::string line = command + "\n";
  const ssize_t sent = ::send(channel_, line.data(), line.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(line.size())) {
    ADD_FAILURE() << "the export host did not take \"" << command << "\"";
  }
}

void ExportHostProcess::kill() {
  if (pid_ > 0 && !end_) ::kill(pid_, SIGKILL);
}

HostEnd ExportHostProcess::wait() {
  if (end_ || pid_ <= 0) return end_.value_or(HostEnd{});
  // The host's end closes its side of the channel.
  const auto deadline = patient_deadline();
  Read read;
  do {
    read = read_more(deadline);
  } while (read == Read::more);
  if (read == Read::timed_out) {
    ADD_FAILURE() << "the export host did not end in time";
    ::kill(pid_, SIGKILL);
  }
  int status = 0;
  HostEnd end;
  if (::waitpid(pid_, &status, 0) == pid_) {
    if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  end_ = end;
  return end;
}

}  // namespace molk_zuzo::testing
