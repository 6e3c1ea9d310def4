#pragma once
// One track's input to an asset writer: made from an output-settings dictionary (see
// settings_keys.h) and/or a source format hint, then added to a writer.
//
// Threads: configure (`set_…`) before the input is added and writing starts, from one thread.
// `append`, `is_ready_for_more_media_data` and `mark_as_finished` may be called from any thread
// (the video input from one thread, the audio input from another); samples are encoded later on
// the writer's own queue. The block given to `request_media_data_when_ready` runs on the queue
// given with it.
//
// Settings accepted:
// - video: codec H.264 or HEVC and numeric width and height; without settings, or without a
//   size, the size comes from the source format hint. Compression properties are optional.
// - audio: format MPEG-4 AAC, a sample rate > 0 and 1…8 channels; missing values come from the
//   source format hint; the encoder bit rate defaults to 128 000.
// `make` gives none for settings that cannot be used.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <plat/base/failure_budget.h>
#include <plat/base/value.h>
#include <plat/dispatch/queue.h>
#include <plat/geo/transform.h>
#include <plat/media/format_description.h>
#include <plat/media/media_type.h>
#include <plat/media/sample_buffer.h>

namespace plat::av {

class AssetWriter;
struct ResolvedSettings;

class WriterInput : public std::enable_shared_from_this<WriterInput> {
 public:
  static std::shared_ptr<WriterInput> make(
      media::MediaType type, std::optional<base::Dict> output_settings,
      std::shared_ptr<const media::FormatDescription> source_format_hint = nullptr);

  media::MediaType media_type() const { return media_type_; }
  const std::optional<base::Dict>& output_settings() const { return output_settings_; }
  std::shared_ptr<const media::FormatDescription> source_format_hint() const { return hint_; }

  bool expects_media_data_in_real_time() const { return real_time_; }
  void set_expects_media_data_in_real_time(bool real_time) { real_time_ = real_time; }
  // The video track's preferred transform in the file.
  geo::Transform transform() const;
  void set_transform(const geo::Transform& transform);

  // False until writing has started, after `mark_as_finished`, while the writer's backlog of
  // this input is full, or when a test says so (sim::set_not_ready).
  bool is_ready_for_more_media_data() const;
  // Queues one sample buffer for encoding. Video buffers need a pixel buffer, audio buffers PCM
  // with a format description. False when refused: not writing, before the session started,
  // after `mark_as_finished` or `finish_writing`, not ready, a presentation time not later than
  // the previous one, or an injected refusal. Frames before the session start are accepted and
  // left out of the file.
  bool append(media::SampleBufferRef sample);
  void mark_as_finished();
  bool is_marked_as_finished() const { return finished_; }
  // Runs `block` on `queue` again and again while the input is ready for more data, until the
  // input is marked as finished. While the input is not ready nothing runs and no thread waits;
  // the block is called again once the writer has room (or has started writing), and once more
  // when the writer has stopped (failed, cancelled, completed) so that it can see the writer's
  // status and finish.
  void request_media_data_when_ready(dispatch::QueueRef queue, std::function<void()> block);

  // Test controls for this one input (see sim.h).
  void sim_set_not_ready(bool not_ready) { sim_not_ready_ = not_ready; }
  void sim_refuse_appends(int n) { sim_refused_appends_.arm(n); }

  struct Passkey {
   private:
    Passkey() = default;
    friend class WriterInput;
  };
  WriterInput(Passkey, media::MediaType type, std::optional<base::Dict> settings,
              std::shared_ptr<const media::FormatDescription> hint,
              std::shared_ptr<const ResolvedSettings> resolved);

 private:
  friend class AssetWriter;
  friend class PixelBufferAdaptor;

  // Queues one run of the requester's loop on its queue.
  void schedule_requests();
  void run_requests();
  bool writer_has_stopped() const;
  // Called by the writer when this input may have become ready.
  void wake_requests();

  const media::MediaType media_type_;
  const std::optional<base::Dict> output_settings_;
  const std::shared_ptr<const media::FormatDescription> hint_;
  const std::shared_ptr<const ResolvedSettings> resolved_;
  std::atomic<bool> real_time_{false};
  std::atomic<bool> finished_{false};
  mutable std::mutex mutex_;
  geo::Transform transform_;
  std::weak_ptr<AssetWriter> writer_;
  int track_ = -1;
  std::atomic<bool> sim_not_ready_{false};
  base::FailureBudget sim_refused_appends_;
  // The requester (guarded by mutex_): its queue and block, and whether it waits for room.
  dispatch::QueueRef request_queue_;
  std::function<void()> request_block_;
  bool request_waiting_ = false;
};

}  // namespace plat::av
