#pragma once
// Shows the upright export's progress: on a terminal one bar redrawn in place
// ("writing upright video [#########           ]  45%"), elsewhere a plain line at each tenth
// reached ("writing upright video 40%"). Main thread only.

#include <cstdio>

namespace molk_demo {

class ProgressDisplay {
 public:
  // Draws as a bar when `stream` is a terminal.
  explicit ProgressDisplay(std::FILE* stream);
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // `progress` from 0 to 1; values outside are clamped.
  void update(float progress);
  // Ends the bar's line (at 100 percent); nothing when nothing was shown.
  void finish();
  // Ends the bar's line where it stands, so that a following message starts a line of its own;
  // nothing when nothing is shown.
  void end_line();

 private:
  std::FILE* const stream_;
  const bool terminal_;
  int shown_percent_ = -1;
};

}  // namespace molk_demo
