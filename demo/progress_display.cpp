/*
 * Prints the export's progress either as a bar redrawn with a carriage return or as one line for
 * each new tenth. shown_percent_ holds the last value printed, and -1 means nothing is shown,
 * which finish and end_line test before they write.
 */
#include "progress_display.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace molk_demo {

namespace {

constexpr int bar_width = 30;
constexpr const char* label = "writing upright video";

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* stream)
    : stream_(stream), terminal_(::isatty(::fileno(stream)) == 1) {}

void ProgressDisplay::update(float progress) {
  const int percent = static_cast<int>(std::clamp(progress, 0.0f, 1.0f) * 100.0f);
  if (terminal_) {
    // The bar is redrawn only when the whole percent changes.
    if (percent == shown_percent_) return;
    // For example, 45 percent fills 45 * 30 / 100 = 13 of the 30 cells.
    const int filled = percent * bar_width / 100;
    const std::string bar = std::string(filled, '#') + std::string(bar_width - filled, ' ');
    std::fprintf(stream_, "\r%s [%s] %3d%%", label, bar.c_str(), percent);
  } else {
    // Progress is rounded down to a tenth and printed only when it passes the last one. The first
    // call prints 0%, and 47 after 40 prints nothing.
    const int tenth = percent / 10 * 10;
    if (tenth <= shown_percent_) return;
    std::fprintf(stream_, "%s %d%%\n", label, tenth);
    shown_percent_ = tenth;
    std::fflush(stream_);
    return;
  }
  shown_percent_ = percent;
  std::fflush(stream_);
}

void ProgressDisplay::finish() {
  if (shown_percent_ < 0) return;
  // Brings the bar, or the lines, to 100 percent before the line is ended.
  update(1.0f);
  end_line();
}

void ProgressDisplay::end_line() {
  if (shown_percent_ < 0) return;
  if (terminal_) std::fputc('\n', stream_);
  std::fflush(stream_);
  shown_percent_ = -1;
}

}  // namespace molk_demo
