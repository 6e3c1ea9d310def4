#pragma once
// Writes a movie file (MP4 or QuickTime) from video frames and PCM audio: H.264/HEVC through
// libx264/libx265 and AAC through FFmpeg's encoder, muxed by libavformat.
//
// Threads: configuration (`set_…`, `add`, `start_writing`, `start_session`, `end_session`,
// `finish_writing`, `cancel_writing`) from one thread at a time; appends through the inputs from
// any thread; `status` and `error` from any thread. Encoding and muxing run on the writer's own
// serial queue. The `finish_writing` completion always runs later on that queue, never inside
// the call, so a completion that waits for the caller's queue cannot deadlock.
//
// Timeline: `start_session(t)` makes source time t the file's time zero; samples before it are
// left out. `end_session(t)` ends the tracks at t: the last video frame lasts until t and audio
// beyond t is dropped. Without it the tracks end with their last samples.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <plat/av/file_type.h>
#include <plat/av/metadata_item.h>
#include <plat/av/writer_input.h>
#include <plat/base/error.h>
#include <plat/dispatch/queue.h>
#include <plat/fs/claimed_file.h>
#include <plat/fs/url.h>
#include <plat/media/time.h>

namespace plat::gfx {
class PixelBuffer;
}

namespace plat::av {

enum class WriterStatus { unknown, writing, completed, failed, cancelled };

class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
 public:
  // Fails when the URL's directory does not exist, a file already exists there, or on an
  // injected failure (sim::fail_writer_creation). Nothing is opened yet.
  static base::Result<std::shared_ptr<AssetWriter>> make(const fs::Url& url, FileType type);
  // Writes into `claimed`, a new file claimed for this writer: the output URL is its name, and a
  // cancelled or failed writer removes it only while that name still holds it. Settling the claim
  // (its final name) is left to its owner.
  static base::Result<std::shared_ptr<AssetWriter>> make(std::shared_ptr<fs::ClaimedFile> claimed,
                                                         FileType type);
  ~AssetWriter();
  AssetWriter(const AssetWriter&) = delete;
  AssetWriter& operator=(const AssetWriter&) = delete;

  const fs::Url& output_url() const { return url_; }
  FileType output_file_type() const { return type_; }

  // Puts the file's index at the front. REQUIRES: before start_writing.
  void set_should_optimize_for_network_use(bool optimize);
  bool should_optimize_for_network_use() const;
  // REQUIRES: before start_writing.
  void set_metadata(std::vector<MetadataItem> items);
  std::vector<MetadataItem> metadata() const;

  // False for an input already added (here or elsewhere), after writing started, for media the
  // container cannot hold, or when a test refuses that media (sim::refuse_add_input).
  bool can_add(const WriterInput& input) const;
  // REQUIRES: can_add(*input).
  void add(std::shared_ptr<WriterInput> input);
  std::vector<std::shared_ptr<WriterInput>> inputs() const;
  // Whether settings (none: pass-through) are usable for a media type in this container.
  bool can_apply(const std::optional<base::Dict>& settings, media::MediaType type) const;

  // Creates the file, opens the encoders and writes the header. False, with status failed and an
  // error, when that fails or on an injected failure (sim::fail_start_writing).
  bool start_writing();
  // REQUIRES: status writing; called once, before the first append.
  void start_session(media::Time source_time);
  void end_session(media::Time source_time);
  // Flushes the encoders, completes the file and sets status completed (or failed with an
  // error); then runs `completion` on the writer's queue. Appends are refused from this call on.
  // Once writing has stopped, however it stopped, the encoders are closed: a writer kept
  // afterwards holds neither their threads nor their pictures.
  void finish_writing(std::function<void()> completion);
  // Stops at once: waits for the encoding job in progress (never for a completion), closes and
  // deletes the partial file; status cancelled.
  void cancel_writing();

  WriterStatus status() const;
  std::optional<base::Error> error() const;

  struct Passkey {
   private:
    Passkey() = default;
    friend class AssetWriter;
  };
  AssetWriter(Passkey, fs::Url url, FileType type, std::shared_ptr<fs::ClaimedFile> claimed);

 private:
  friend class WriterInput;
  friend class PixelBufferAdaptor;
  struct Engine;

  // Appends from the inputs, on the caller's thread; `duration` may be invalid (then the
  // previous interval is used).
  bool append_picture(WriterInput& input, std::shared_ptr<gfx::PixelBuffer> picture,
                      media::Time time, media::Time duration);
  bool append_audio(WriterInput& input, media::SampleBufferRef sample);
  bool ready_for(const WriterInput& input) const;
  void fail_locked(base::Error error);

  // Jobs on the writer's queue.
  void encode_picture(int track, gfx::PixelBuffer& picture, int64_t pts, int64_t own_duration);
  void encode_audio(int track, const media::AudioBlock& block, double rate, int64_t position);
  void complete_file();
  // Lets every audio track encode and write what the video has reached.
  bool advance_audio();
  bool still_writing() const;
  void job_done(int track);
  void fail_from_queue(const std::string& what);
  void close_encoders();

  const fs::Url url_;
  const FileType type_;
  const std::shared_ptr<fs::ClaimedFile> claimed_;
  const dispatch::QueueRef queue_;
  mutable std::mutex mutex_;
  WriterStatus status_ = WriterStatus::unknown;
  std::optional<base::Error> error_;
  bool optimize_for_network_ = false;
  bool finishing_ = false;
  std::vector<MetadataItem> metadata_;
  std::vector<std::shared_ptr<WriterInput>> inputs_;
  std::optional<media::Time> session_start_;
  std::optional<media::Time> session_end_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace plat::av
