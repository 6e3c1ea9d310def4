#pragma once
// The upright re-export of a recorded clip: the clip's picture turned a quarter turn clockwise
// (a W x H clip becomes H x W), drawn at 30 frames a second, exported with the 960x540 preset
// (so 1280 x 720 becomes 540 x 960) into a new movie file; the raw clip is deleted after a
// successful export. Progress and result arrive through the two callbacks of `compose`.
//
// Order: exports run one after another in the order `compose` was called. An export whose turn
// comes removes a file left at its output URL (the upright file of an earlier recording), then
// starts. Each export has its own progress timer on the main run loop (first tick 0.1 s after the
// export starts, then every 0.1 s); the timer stops when that export ends, and no progress value
// is delivered after its completion has been called.
//
// The source: `compose` takes hold of the clip file before it returns (a second name in the same
// directory, ".<name>-<uuid>.<extension>", removed when the export ends), so a new clip written
// under the same name meanwhile neither replaces the picture exported nor is deleted afterwards:
// after success the file at `video_url` is removed only when it is still the file that was
// exported. Second names that a process ending during an export left behind are removed by the
// next process's first `compose` of a clip in that folder.
//
// The output: the export writes ".<name>-partial.<extension>" beside the output URL and renames
// it to the output URL once the movie is whole, so the output name never holds a partial movie.
// The partial file is the export's claim on the output name across processes
// (plat/fs/claimed_file.h): when another process's export holds it, the export fails with the
// claim's reason; one left by an export cut short is removed (a file or a link only: anything
// else there fails the export and is left as it is).
//
// Threads: `compose` may be called from any thread (the controller calls it on the main queue).
// `progress` runs on the main thread. `completion` runs on the thread on which the platform
// reports the end of the export (never the main thread); when a `progress` call is running at
// that moment, on a global queue as soon as that call has returned; for a clip that cannot be
// exported (no video track, no export session) on a global queue, after the exports requested
// before it. No thread waits for the main thread.
//
// Console lines (no prefix): "failed to get track <file name>.", "failed to create session.",
// the text of a failed export's error, "file <raw clip name> removed" or the removal error.

#include <functional>
#include <memory>
#include <optional>

#include <plat/av/file_type.h>
#include <plat/base/error.h>
#include <plat/dispatch/timer.h>
#include <plat/fs/url.h>

namespace molk_zuzo {

class Composer {
 public:
  using Progress = std::function<void(float)>;
  using Completion =
      std::function<void(std::optional<plat::fs::Url> url, std::optional<plat::base::Error> error)>;

  Composer() = delete;

  // Requests the upright export of `video_url` into `output_url` as `avfile_type`. On success
  // `completion` gets the output URL and no error, then the raw clip is removed; on failure it
  // gets no URL and the error, and the raw clip stays. A full disk gives an error with code 0;
  // every other failure, a clip without video track and a clip that no export session accepts
  // included, gives a non-zero code.
  static void compose(plat::av::FileType avfile_type, const plat::fs::Url& video_url,
                      const plat::fs::Url& output_url, Progress progress, Completion completion);

  // Removes Documents "video_raw.mp4" when it exists, printing "file video_raw removed" or the
  // error's text.
  static void remove_raw_and_raw_rotate();

  // The progress timer of the latest export started; none before the first.
  static std::shared_ptr<plat::dispatch::Timer> timer();
};

}  // namespace molk_zuzo
