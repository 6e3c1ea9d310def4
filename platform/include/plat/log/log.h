#pragma once
// Console lines. Every line the library writes goes through these functions so that tests can
// capture them. Thread-safe: lines from different threads never interleave.

#include <string>
#include <string_view>
#include <vector>

#include <plat/base/status.h>

namespace plat::log {

// One line on standard output.
void print(std::string_view line);
// One line on standard output holding the text in quotation marks.
void debug_print(std::string_view text);
// One line in the system log (standard error, prefixed with a timestamp), printf-style.
void system(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For hosts that keep the console apart from their own output, as a device keeps its log: from
// now on both kinds of line are appended to the file at `path` instead of standard output and
// standard error. A symbolic link at `path` is replaced by the file, never written through. An
// error, with the streams kept, when the file cannot be opened.
base::Status write_to_file(const std::string& path);

namespace sim {

enum class Channel { print, system };

struct Line {
  Channel channel;
  std::string text;
};

// While alive, lines are recorded (and still written). Captures nest; each sees every line
// written during its own lifetime.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Line> lines() const;
  // Texts of the lines of one channel, in order.
  std::vector<std::string> printed() const;
  std::vector<std::string> system_lines() const;
  bool contains(std::string_view text) const;

 private:
  size_t id_;
};

}  // namespace sim
}  // namespace plat::log
