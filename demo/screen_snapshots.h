#pragma once
// What the host's screen would show, as PNG files: the controller's preview view drawn from its
// view tree with the graphics area's canvas: the preview layer's own picture (the camera frame it
// shows, turned and mirrored as its connection says, placed by its gravity), then every view's
// background and every layer's border from back to front, which shows the guide frame and the
// detectors' debug boxes over the same picture the boxes were computed for. One file a second
// while running, "<directory>/snapshot-0001.png" and on, each written under a temporary name and
// renamed. A display shows the views once the main thread has made the changes asked of it, so
// a snapshot falls due on a timer and is drawn when the host's main loop has caught up with its
// work (`write_if_due`): a detector's verdict adds its box from work it queues.
//
// Threads: made, fed and ticking on the main thread (a main-loop timer). Console lines: none;
// a failed write is kept as `error()` and ends the snapshots.

#include <memory>
#include <optional>
#include <string>

#include <plat/base/error.h>
#include <plat/dispatch/timer.h>
#include <plat/gfx/image.h>
#include <plat/ui/view.h>

namespace molk_demo {

class ScreenSnapshots {
 public:
  // REQUIRES: the directory exists.
  ScreenSnapshots(std::shared_ptr<plat::ui::View> screen, std::string directory);
  ~ScreenSnapshots();
  ScreenSnapshots(const ScreenSnapshots&) = delete;
  ScreenSnapshots& operator=(const ScreenSnapshots&) = delete;

  // Writes a snapshot if one fell due since the last.
  void write_if_due();
  // Writes the run's last snapshot now; none falls due after it.
  void write_last();
  const std::optional<plat::base::Error>& error() const { return error_; }

 private:
  std::optional<plat::gfx::Image> draw() const;
  void write_snapshot();

  const std::shared_ptr<plat::ui::View> screen_;
  const std::string directory_;
  std::shared_ptr<plat::dispatch::Timer> timer_;
  bool due_ = false;
  int written_ = 0;
  std::optional<plat::base::Error> error_;
};

}  // namespace molk_demo
