#pragma once
// Re-encodes an asset into a new movie file with settings of its user's choosing: an asset reader
// decodes the video through a video composition (a default one fitting the output size when none
// is set) and the audio through an audio mix, and an asset writer encodes both into the output
// file. A render callback may draw each output frame; without one the decoded frame is copied
// in. Progress follows the video track; the completion receives the writer's final status or an
// error.
//
// Threads and queues:
// - Properties may be set and read from any thread (each access is guarded); an export reads
//   them once, when `export_asset` is called.
// - `export_asset` does its set-up on the caller's thread and returns; `cancel_export` only
//   queues work. Both may be called from any thread, one call at a time (hosts use the main
//   thread).
// - The input queue ("CaptureEngineSessionExporterInputQueue", serial) runs the writer inputs'
//   readiness blocks and with them the render callback, the progress callback and the "progress"
//   notices, one at a time.
// - When both tracks have ended, the main queue finishes the export. The completion runs on the
//   main queue, except after the writer has finished writing, when it runs on the writer's own
//   queue. Set-up failures reach it on the main queue.
// - `status` and `progress` may be read from any thread.
//
// One export at a time: a new `export_asset` whose set-up succeeds replaces the callbacks (the
// earlier export then reports nothing), cancels a writer still writing and a reader still
// reading, and starts over. A call whose set-up fails reports setup_failure and leaves a running
// export alone, unless it got as far as making a writer for the very file that export writes
// (that export is then replaced). The completion runs at most once per export. An export keeps
// its exporter alive until it has reported.
//
// Output size: the default composition fits the picture into the output's proportions, whole
// and centred with black bands (letterboxed); the writer then only resizes, whatever scaling
// mode the video output configuration names. With a composition of the user's own, the
// configuration's scaling mode applies.
//
// The output file: the writer writes ".<name>-partial.<extension>" beside the output URL, and
// once it has finished writing the file gets the output's name; only then is success reported.
// After a failure or a cancellation the partial file is removed, and the output name stays as it
// was. Whatever holds the output name (a file of the host's) is never touched: at set-up the
// export fails with setup_failure, and when it appears while the export runs, the export fails
// with "<output> exists" and its partial file is removed. A directory URL is refused at set-up.
// The partial file is the export's claim on the output name, across processes: made exclusively
// and locked while the export holds it. A partial file that another export is writing, in this
// process or another, makes the call fail with setup_failure; one that nobody holds was left by an
// export cut short and is removed by the next export to that output (a file or a link; anything
// else there fails set-up and is left as it is). When the process exits (`exit` or a return from
// `main`) during an export, its partial file is removed; a child process forked from it removes
// none. Only a process killed, or one whose exit the dispatch queues cut short, leaves it behind.
//
// Failures: a reader or writer that cannot start ends the export at once. A failure is reported
// as the reader's or the writer's own error (reading_failure or writing_failure when it has
// none), also when the other side had to be cancelled because of it; a partial file that cannot
// be renamed to the output's name reports the rename's error. Without a video output
// configuration the default composition has no render size, so the reader cannot draw it and
// the export fails with the reader's error. Without an audio output configuration (sample rate
// and channels) the audio is left out. Of an asset with several audio tracks only the first is
// exported: the others are not mixed in.
//
// Times: the range may start anywhere in the asset; the output file's timeline starts at the
// range's start, video and audio alike. The render and progress callbacks get times relative to
// the range's start.
//
// Console lines (prefix "CaptureEngineSessionExporter, "): "an asset and output URL are required
// for encoding", "could not setup a reader for the provided asset <asset>", "could not setup a
// writer for <path>: <error>", "could not setup with the specified video output configuration",
// "could not setup with the specified video input configuration: <error>", "warning a video output
// configuration codec wasn't specified"; and, without prefix, "Unsupported output configuration".

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <plat/av/asset.h>
#include <plat/av/audio_mix.h>
#include <plat/av/export_session.h>
#include <plat/av/file_type.h>
#include <plat/av/metadata_item.h>
#include <plat/av/video_composition.h>
#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/base/value.h>
#include <plat/dispatch/queue.h>
#include <plat/fs/url.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/kvo/notifier.h>
#include <plat/media/time.h>

namespace molk_zuzo {

class CaptureEngineSessionExporter
    : public std::enable_shared_from_this<CaptureEngineSessionExporter> {
 public:
  // (decoded source frame, its time relative to the range's start, the output frame to draw).
  using RenderHandler = std::function<void(const std::shared_ptr<plat::gfx::PixelBuffer>& source,
                                           plat::media::Time time,
                                           const std::shared_ptr<plat::gfx::PixelBuffer>& output)>;
  using ProgressHandler = std::function<void(float progress)>;
  using CompletionHandler = std::function<void(plat::base::Result<plat::av::ExportStatus> result)>;

  static constexpr std::string_view input_queue_label = "CaptureEngineSessionExporterInputQueue";

  static std::shared_ptr<CaptureEngineSessionExporter> make();
  static std::shared_ptr<CaptureEngineSessionExporter> make(
      std::shared_ptr<const plat::av::Asset> asset);
  virtual ~CaptureEngineSessionExporter();
  CaptureEngineSessionExporter(const CaptureEngineSessionExporter&) = delete;
  CaptureEngineSessionExporter& operator=(const CaptureEngineSessionExporter&) = delete;

  virtual std::shared_ptr<const plat::av::Asset> asset() const;
  virtual void set_asset(std::shared_ptr<const plat::av::Asset> asset);
  // None: a default composition is built for the asset (see the export's set-up).
  virtual std::optional<plat::av::VideoComposition> video_composition() const;
  virtual void set_video_composition(std::optional<plat::av::VideoComposition> composition);
  virtual std::optional<plat::av::AudioMix> audio_mix() const;
  virtual void set_audio_mix(std::optional<plat::av::AudioMix> mix);
  virtual std::optional<plat::fs::Url> output_url() const;
  virtual void set_output_url(std::optional<plat::fs::Url> url);
  // MPEG-4 at first.
  virtual std::optional<plat::av::FileType> output_file_type() const;
  virtual void set_output_file_type(std::optional<plat::av::FileType> type);
  // From zero to positive infinity at first.
  virtual plat::media::TimeRange time_range() const;
  virtual void set_time_range(plat::media::TimeRange range);
  virtual bool expects_media_data_in_real_time() const;
  virtual void set_expects_media_data_in_real_time(bool real_time);
  virtual bool optimize_for_network_use() const;
  virtual void set_optimize_for_network_use(bool optimize);
  virtual std::optional<std::vector<plat::av::MetadataItem>> metadata() const;
  virtual void set_metadata(std::optional<std::vector<plat::av::MetadataItem>> metadata);
  // Video settings of the reader's video output (the decoded frame format).
  virtual std::optional<plat::base::Dict> video_input_configuration() const;
  virtual void set_video_input_configuration(std::optional<plat::base::Dict> configuration);
  // Output settings of the video writer input (codec, width, height, compression properties).
  virtual std::optional<plat::base::Dict> video_output_configuration() const;
  virtual void set_video_output_configuration(std::optional<plat::base::Dict> configuration);
  // Output settings of the audio writer input.
  virtual std::optional<plat::base::Dict> audio_output_configuration() const;
  virtual void set_audio_output_configuration(std::optional<plat::base::Dict> configuration);
  // The writer's status: unknown without a writer, exporting while it writes, then completed,
  // failed or cancelled.
  virtual plat::av::ExportStatus status() const;
  // The share of the range's video written, as the latest video frame's time over the range's
  // duration (1 for a range of zero duration; not clamped).
  virtual float progress() const;

  // Observers of "progress" are told before and after each change made by an export, on the
  // input queue.
  [[nodiscard]] plat::kvo::Observation observe(std::string key,
                                               std::function<void(plat::kvo::Phase)> handler);

  // Starts an export of `asset` into `output_url`; every callback may be empty.
  void export_asset(RenderHandler render_handler, ProgressHandler progress_handler,
                    CompletionHandler completion_handler);
  // Cancels the export: on the input queue (at the latest after the sample being written) a
  // writer still writing and a reader still reading stop; then, on the main queue, the export
  // reports `cancelled` (unless it has reported already), its partial file is removed, and the
  // exporter is reset (status unknown, progress 0).
  void cancel_export();
  // True when a video output configuration is set whose width and height are finite numbers
  // from 1 to 16384.
  bool validate_video_output_configuration() const;

  struct Passkey {
   private:
    Passkey() = default;
    friend class CaptureEngineSessionExporter;
  };
  explicit CaptureEngineSessionExporter(Passkey);

 private:
  struct Run;
  struct Settings;

  Settings settings() const;
  template <typename T>
  T read(T Settings::*field) const;
  template <typename T>
  void write(T Settings::*field, T value);
  std::shared_ptr<Run> current_run() const;
  // The steps of an export.
  plat::base::Status set_up(const std::shared_ptr<Run>& run, Settings& settings);
  plat::base::Status set_up_video_output(Run& run, const Settings& settings);
  void set_up_audio_output(Run& run, const Settings& settings);
  void set_up_audio_input(Run& run, const Settings& settings);
  // Makes `run` the current export; the one it replaces stops and reports nothing more.
  void replace_running(const std::shared_ptr<Run>& run);
  void start(const std::shared_ptr<Run>& run);
  void request_samples(const std::shared_ptr<Run>& run, bool video);
  bool encode_ready_samples(Run& run, bool video);
  void report_progress(Run& run, float progress);
  void track_ended(const std::shared_ptr<Run>& run);
  void finish(const std::shared_ptr<Run>& run);
  void complete(const std::shared_ptr<Run>& run);
  void reset(const std::shared_ptr<Run>& run);
  plat::av::VideoComposition create_video_composition(const Settings& settings) const;
  void fail_set_up(const std::shared_ptr<Run>& run, const std::string& line);

  const plat::dispatch::QueueRef input_queue_;
  mutable std::mutex mutex_;
  std::unique_ptr<Settings> settings_;
  std::shared_ptr<Run> run_;
  std::atomic<float> progress_{0};
  plat::kvo::Notifier notifier_;
};

}  // namespace molk_zuzo
