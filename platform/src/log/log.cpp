/*
 * Process-wide logging. Print lines go to stdout and system lines to stderr, or both to one file
 * once write_to_file succeeds. Every line is also copied to each live test capture. One registry
 * holds the redirect file and the captures, and its mutex keeps writes, redirects and captures
 * from interleaving.
 */
#include <plat/log/log.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace plat::log {
namespace {

struct Registry {
  std::mutex mutex;
  size_t next_id = 0;
  // Each live Capture's lines, keyed by its id; next_id only grows, so ids are not reused.
  std::map<size_t, std::vector<sim::Line>> captures;
  // Where every line goes instead of the standard streams, once a host asked for a file.
  FILE* file = nullptr;
};

Registry& registry() {
  // Never destroyed, so logging stays valid during static destruction.
  static Registry& r = *new Registry;
  return r;
}

void emit(sim::Channel channel, std::string_view text, FILE* stream, std::string_view prefix) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // A redirect replaces the caller's stream, so both channels end up in the same file.
  if (r.file != nullptr) stream = r.file;
  std::fprintf(stream, "%.*s%.*s\n", static_cast<int>(prefix.size()), prefix.data(),
               static_cast<int>(text.size()), text.data());
  // Flushed after each line, so the stream or file holds every line emitted so far.
  std::fflush(stream);
  // Captures record the text without the timestamp prefix.
  for (auto& [id, lines] : r.captures) lines.push_back({channel, std::string(text)});
}

std::string timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // UTC, through the reentrant gmtime_r.
  gmtime_r(&seconds, &tm);
  char buffer[40];
  // "YYYY-MM-DD HH:MM:SS" plus ".mmm " fills 24 characters and the terminator, well within 40.
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  std::snprintf(buffer + n, sizeof buffer - n, ".%03d ", static_cast<int>(millis));
  return buffer;
}

}  // namespace

void print(std::string_view line) { emit(sim::Channel::print, line, stdout, ""); }

void debug_print(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  // No escaping: quotes inside the text pass through as they are.
  quoted.append("\"").append(text).append("\"");
  print(quoted);
}

void system(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // vsnprintf consumes a va_list, so the sizing pass runs on a copy and the original stays for the
  // second pass.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  // size + 1 lets vsnprintf put its terminator in the string's own trailing null slot; a negative
  // size leaves the text empty.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  emit(sim::Channel::system, text, stderr, timestamp());
}

namespace {

// Opens the file for appending; a symbolic link at `path` is replaced by a new file rather than
// followed, so the log never writes into a file the link points to.
FILE* open_for_appending(const std::string& path) {
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link.
  if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0) {
    // O_EXCL fails if anything reappeared at the path in between, a new link included, rather than
    // following it.
    fd = ::open(path.c_str(), flags | O_EXCL, 0644);
  }
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    // errno is kept across close, so the caller's message reports the fdopen failure.
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return file;
}

}  // namespace

base::Status write_to_file(const std::string& path) {
  FILE* file = open_for_appending(path);
  if (file == nullptr) {
    return base::Error(base::platform_domain, base::code::io_failure,
                       "cannot open " + path + ": " + std::generic_category().message(errno));
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The old file is closed under the lock, so no emit is still writing to it.
  if (r.file != nullptr) std::fclose(r.file);
  r.file = file;
  return {};
}

namespace sim {

Capture::Capture() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  // Creates the empty list, so lines() finds the id at once.
  r.captures[id_];
}

Capture::~Capture() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.captures.erase(id_);
}

std::vector<Line> Capture::lines() const {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Returns a copy taken under the lock, so the caller reads it while other threads keep logging.
  return r.captures.at(id_);
}

static std::vector<std::string> texts_of(const std::vector<Line>& lines, Channel channel) {
  std::vector<std::string> out;
  for (const Line& l : lines)
    if (l.channel == channel) out.push_back(l.text);
  return out;
}

std::vector<std::string> Capture::printed() const { return texts_of(lines(), Channel::print); }

std::vector<std::string> Capture::system_lines() const {
  return texts_of(lines(), Channel::system);
}

bool Capture::contains(std::string_view text) const {
  const auto all = lines();
  // Matches a whole line's text exactly, on either channel.
  return std::any_of(all.begin(), all.end(), [&](const Line& l) { return l.text == text; });
}

}  // namespace sim
}  // namespace plat::log
