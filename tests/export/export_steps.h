#pragma once
// Running a session export from a test: settings dictionaries and a completion that can be
// waited for on the main thread.

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <plat/av/settings_keys.h>
#include <plat/base/status.h>
#include <plat/fs/url.h>

#include <molk_zuzo/export/capture_engine_session_exporter.h>

namespace molk_zuzo::testing {

// H.264 output settings of that size.
plat::base::Dict h264_output(int width, int height);
// AAC output settings, mono, 44.1 kHz.
plat::base::Dict aac_output();

// What an export reported, and how often.
class Reported {
 public:
  // A completion handler that records into this object.
  CaptureEngineSessionExporter::CompletionHandler handler();
  // Runs the main loop until the first report (a minute at most); false on timeout.
  bool wait();

  int count() const { return count_.load(); }
  bool on_main() const;
  plat::base::Result<plat::av::ExportStatus> result() const;

 private:
  mutable std::mutex mutex_;
  std::atomic<int> count_{0};
  bool on_main_ = false;
  std::optional<plat::base::Result<plat::av::ExportStatus>> result_;
};

// The upright export of the clip `source` into `movie`, waited for (a minute at most): its
// outcome. Called on the main thread, which need not turn: the outcome arrives on the export's
// completion thread.
plat::base::Status compose_upright(const plat::fs::Url& source, const plat::fs::Url& movie);

}  // namespace molk_zuzo::testing
