#pragma once
// SIGINT and SIGTERM end a run cleanly instead of killing the process: the first one is taken
// by a thread of its own and handed to the main queue, where the running host ends its run (the
// camera stops, a recording with it); the demo then removes the recording's partial files and
// ends with one line and the status 128 + the signal's number. A second signal while that
// happens ends the process at once, with its own line.
//
// Threads: `catch_interruptions` first thing on the main thread, before any other thread
// starts (the signals stay blocked in every thread made later); the rest on the main thread.

#include <functional>
#include <string>

namespace molk_demo {

void catch_interruptions();

// Runs `on_interrupt` on the main queue once the run is interrupted (at once, queued, when it
// already was). A later call replaces an earlier one.
void on_interruption(std::function<void()> on_interrupt);

// The signal that interrupted the run, 0 when none did.
int interruption();
// "SIGINT" or "SIGTERM".
std::string signal_name(int signal);

// Removes the files of an unfinished recording from the library's sandbox at `sandbox_root`
// (its Documents "video_raw" files: the raw clip, its second name and the upright file being
// written), now and again when the process exits, once the library's queues have stopped.
void remove_partial_recording(const std::string& sandbox_root);

}  // namespace molk_demo
