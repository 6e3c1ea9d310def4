#pragma once
// Writes one movie clip at a time from camera sample buffers into a file through the platform
// asset writer. The engine makes a session at every capture start, bound to its session queue,
// and drops it at the next stop. The clip file is "video_raw.<file extension>" in the output
// directory (Documents by default); an earlier file of that name is removed when the next clip's
// writer is created, and a clip that fails leaves no partial file under that name.
//
// Threads and queues:
// - The session queue (the engine's, marked with its key; else the session's own queue): set-up,
//   `begin_clip`, `end_clip`, `reset`, the `asset` read and the end of writing run there. Called
//   from a thread that is not executing that queue, `begin_clip`, `end_clip`, `reset` and `asset`
//   wait for it (the main thread may; work on the session queue runs them at once).
//   REQUIRES: `setup_video` and `setup_audio` are called on the session queue.
// - `append_video` runs on the caller's thread and calls its completion before it returns.
//   REQUIRES: called on the session queue.
// - Calls off the session queue that it requires abort, naming the call, in builds with thread
//   checks (plat/dispatch/thread_check.h).
// - The session's own serial audio queue writes the audio handed to `append_audio` (completion
//   there, later) and runs the closing part of `end_clip`, which the session queue waits for.
//   Audio work keeps the session alive until it has run.
// - The writer reports the end of writing on its own queue; the session then waits for the
//   session queue. Nothing waits for the main queue: the completions of `end_clip` and
//   `merge_clips` are queued on it.
// - Every getter may be called from any thread: one mutex guards the clip's state and is never
//   held while waiting for a queue or calling a completion.
//
// Console lines begin with "CaptureEngineSession, " or "CaptureEngine" as listed at each member.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <plat/av/asset.h>
#include <plat/av/asset_writer.h>
#include <plat/av/file_type.h>
#include <plat/av/pixel_buffer_adaptor.h>
#include <plat/av/writer_input.h>
#include <plat/base/error.h>
#include <plat/base/value.h>
#include <plat/dispatch/queue.h>
#include <plat/fs/url.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/pixel_buffer_pool.h>
#include <plat/media/format_description.h>
#include <plat/media/sample_buffer.h>
#include <plat/media/time.h>

#include <molk_zuzo/capture_engine/capture_engine_audio_configuration.h>
#include <molk_zuzo/capture_engine/capture_engine_video_configuration.h>
#include <molk_zuzo/recording/capture_engine_clip.h>

namespace molk_zuzo {

class CaptureEngineSession : public std::enable_shared_from_this<CaptureEngineSession> {
 public:
  using AppendCompletion = std::function<void(bool appended)>;
  using ClipCompletion = std::function<void(std::shared_ptr<CaptureEngineClip> clip,
                                            std::optional<plat::base::Error> error)>;
  using MergeCompletion =
      std::function<void(std::optional<plat::fs::Url> url, std::optional<plat::base::Error> error)>;

  // A session on its own session queue, marked with its own key.
  static std::shared_ptr<CaptureEngineSession> make();
  // A session bound to `queue`, which carries `queue_key` (the engine's session queue and key).
  // REQUIRES: `queue` is serial; `queue_key` outlives the session.
  static std::shared_ptr<CaptureEngineSession> make(plat::dispatch::QueueRef queue,
                                                    const plat::dispatch::SpecificKey& queue_key);

  // Labels of the session's own queues: the engine's prefix followed by ".session.audioQueue"
  // and ".sessionQueue".
  static std::string audio_queue_identifier();
  static std::string session_queue_identifier();

  virtual ~CaptureEngineSession();
  CaptureEngineSession(const CaptureEngineSession&) = delete;
  CaptureEngineSession& operator=(const CaptureEngineSession&) = delete;

  // Directory of the clip file; the user's Documents directory at first.
  virtual std::string output_directory() const;
  virtual void set_output_directory(std::string directory);
  // Container of the clip and of merge exports; MPEG-4 at first.
  virtual plat::av::FileType file_type() const;
  virtual void set_file_type(plat::av::FileType type);
  // Extension of the clip file name; "mp4" at first.
  virtual std::string file_extension() const;
  virtual void set_file_extension(std::string extension);
  // The last clip that finished without a writer error.
  virtual std::shared_ptr<CaptureEngineClip> clip() const;
  virtual void set_clip(std::shared_ptr<CaptureEngineClip> clip);

  // Where the clip file goes: the output directory with "video_raw.<file extension>". Only a
  // location: reading it removes nothing.
  virtual std::optional<plat::fs::Url> url() const;
  virtual bool is_video_setup() const;
  // The video input exists and takes more media data.
  virtual bool is_video_ready() const;
  virtual bool is_audio_setup() const;
  virtual bool is_audio_ready() const;
  // A clip has begun and its writer has not yet reported the end of writing.
  virtual bool is_ready() const;
  virtual bool current_clip_has_started() const;
  virtual plat::media::Time current_clip_duration() const;
  virtual bool current_clip_has_video() const;
  virtual bool current_clip_has_audio() const;
  // The asset of `clip`; none without a clip. Runs on the session queue.
  virtual std::shared_ptr<const plat::av::Asset> asset();
  // The pool of the video input's pixel-buffer adaptor; none without an adaptor or before writing.
  virtual std::shared_ptr<plat::gfx::PixelBufferPool> pixel_buffer_pool() const;
  // The URL of `clip`; none without a clip.
  std::optional<plat::fs::Url> last_clip_url() const;

  // Makes the video input (and its pixel-buffer adaptor, fed '420f' buffers of the format's
  // size) from writer settings and/or the source format. Without a format the settings need a
  // codec, a width and a height, else "CaptureEngineSession, configuration failure for video
  // output" and false. True when a video input exists; it then expects real-time data and
  // carries the configuration's transform.
  bool setup_video(std::optional<plat::base::Dict> settings,
                   std::shared_ptr<CaptureEngineVideoConfiguration> configuration,
                   std::shared_ptr<const plat::media::FormatDescription> format = nullptr);
  // Makes the audio input. True when an audio input exists.
  bool setup_audio(std::optional<plat::base::Dict> settings,
                   std::shared_ptr<CaptureEngineAudioConfiguration> configuration,
                   std::shared_ptr<const plat::media::FormatDescription> format);

  // Creates and starts the writer of a new clip, removing an earlier file at the clip's URL.
  // Lines: "CaptureEngine, clip has already been created." (a writer exists; nothing changes),
  // "file \"video_raw\" removed" or the removal error, "CaptureEngine could not create asset
  // writer", "CaptureEngine, could not add video input to session" (and audio), "CaptureEngine,
  // writer encountered an error <error>". Inputs stay from clip to clip: an input that served an
  // earlier clip's writer is made anew from the same settings for the next one.
  void begin_clip();

  // Writes one video frame (`custom_image_buffer` instead of the frame's own image when given)
  // at its presentation time less the clip's time offset. With the video configuration's
  // timescale set and not 1, each frame lasts `min_frame_duration` x timescale and every frame
  // after the first moves the offset by the difference. The first buffer handed in for a clip
  // fixes the clip's start and the writer's source start, even when it is not written.
  // `completion` gets whether the frame was written, before this returns.
  void append_video(const plat::media::SampleBufferRef& sample_buffer,
                    std::shared_ptr<plat::gfx::PixelBuffer> custom_image_buffer,
                    plat::media::Time min_frame_duration, const AppendCompletion& completion);
  // The same for a bare pixel buffer presented at `timestamp` seconds.
  void append_video(std::shared_ptr<plat::gfx::PixelBuffer> pixel_buffer,
                    std::shared_ptr<plat::gfx::PixelBuffer> custom_image_buffer, double timestamp,
                    plat::media::Time min_frame_duration, const AppendCompletion& completion);
  // Queues the buffer for writing on the audio queue, after the buffers that could not be
  // written before (tried again first). `completion` runs on the audio queue: true when the whole
  // batch was written. Buffers not written wait for the next call; they are dropped when the
  // clip ends, and beyond one second of them the oldest go (one console line per clip).
  void append_audio(const plat::media::SampleBufferRef& sample_buffer, AppendCompletion completion);

  // Ends the clip. With content: the writer finishes; later the completion gets the new clip
  // (also stored in `clip`) or the writer's error. Without content: the writer is cancelled, the
  // file removed, and the completion gets neither clip nor error. Without a started clip: no
  // clip and CaptureEngineError::not_ready_to_record. The completion is queued on the main
  // queue; none is queued when it is empty.
  void end_clip(ClipCompletion completion);
  // Ends the clip without a completion and drops the inputs, the adaptor, the configurations and
  // the audio buffers waiting to be written.
  void reset();
  // Later, on the session queue: exports the clip's asset with `preset` into
  // "video_merge.<file extension>" in the output directory (an earlier file there is removed).
  // The completion, on the main queue, gets that URL and the export's error; without a clip or
  // an export session for the preset, no URL and CaptureEngineError::unknown.
  void merge_clips(std::string preset, MergeCompletion completion);

  struct Passkey {
   private:
    Passkey() = default;
    friend class CaptureEngineSession;
  };
  // Use `make`. Without a queue the session makes its own session queue and marks it.
  CaptureEngineSession(Passkey, plat::dispatch::QueueRef queue,
                       const plat::dispatch::SpecificKey* queue_key);

 private:
  // How an input was made, to make it anew for the next writer.
  struct InputSetup {
    std::optional<plat::base::Dict> settings;
    std::shared_ptr<const plat::media::FormatDescription> format;
  };

  // Runs `body` at once when the current queue carries the session queue's key, else waits for
  // it on the session queue.
  void on_session_queue(const std::function<void()>& body);
  void end_clip_on_audio_queue(ClipCompletion completion);
  void writer_did_finish(const std::shared_ptr<plat::av::AssetWriter>& writer,
                         ClipCompletion completion);
  void write_audio_batch(const plat::media::SampleBufferRef& sample_buffer,
                         const AppendCompletion& completion);
  bool append_video_frame(plat::media::Time buffer_time,
                          std::shared_ptr<plat::gfx::PixelBuffer> image,
                          plat::media::Time min_frame_duration);

  // The steps below expect `mutex_` held.
  bool make_video_input_locked(
      const InputSetup& setup,
      const std::shared_ptr<CaptureEngineVideoConfiguration>& configuration);
  bool make_audio_input_locked(const InputSetup& setup);
  plat::fs::Url video_file_location_locked() const;
  plat::fs::Url next_file_url_locked();
  void setup_writer_locked();
  void fix_start_locked(plat::media::Time time);
  void clear_clip_locked();
  void keep_skipped_audio_locked(std::vector<plat::media::SampleBufferRef> failed);

  static void remove_file(const plat::fs::Url& url);

  plat::dispatch::SpecificKey own_session_queue_key_;
  const plat::dispatch::QueueRef audio_queue_;
  const plat::dispatch::QueueRef session_queue_;
  const plat::dispatch::SpecificKey* const session_queue_key_;

  mutable std::mutex mutex_;
  std::string output_directory_;
  plat::av::FileType file_type_ = plat::av::FileType::mp4;
  std::string file_extension_ = "mp4";
  std::shared_ptr<CaptureEngineClip> clip_;
  std::shared_ptr<plat::av::AssetWriter> writer_;
  std::shared_ptr<plat::av::WriterInput> video_input_;
  std::shared_ptr<plat::av::WriterInput> audio_input_;
  std::shared_ptr<plat::av::PixelBufferAdaptor> pixel_buffer_adapter_;
  std::shared_ptr<CaptureEngineVideoConfiguration> video_configuration_;
  std::shared_ptr<CaptureEngineAudioConfiguration> audio_configuration_;
  InputSetup video_setup_;
  InputSetup audio_setup_;
  bool video_input_used_ = false;
  bool audio_input_used_ = false;
  plat::media::Time current_clip_duration_ = plat::media::Time::zero();
  bool current_clip_has_audio_ = false;
  bool current_clip_has_video_ = false;
  bool current_clip_has_started_ = false;
  plat::media::Time time_offset_ = plat::media::Time::invalid();
  plat::media::Time start_timestamp_ = plat::media::Time::invalid();
  plat::media::Time last_audio_timestamp_ = plat::media::Time::invalid();
  plat::media::Time last_video_timestamp_ = plat::media::Time::invalid();
  std::vector<plat::media::SampleBufferRef> skipped_audio_buffers_;
  bool skipped_audio_dropped_ = false;
};

}  // namespace molk_zuzo
