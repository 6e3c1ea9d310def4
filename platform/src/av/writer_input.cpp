/*
 * A shared input that checks each sample's media type and forwards pictures or audio to the asset
 * writer it is attached to, reached through a weak pointer. request_media_data_when_ready stores a
 * queue and block and schedules run_requests there. run_requests calls the block while the input
 * is unfinished and the writer is ready. It then sets request_waiting_, so that one later
 * wake_requests schedules one more run. The mutex guards the transform, writer pointer and request
 * fields, and the block runs with it released.
 */
#include <plat/av/writer_input.h>

#include <plat/av/asset_writer.h>

#include "av/output_settings.h"

namespace plat::av {

WriterInput::WriterInput(Passkey, media::MediaType type, std::optional<base::Dict> settings,
                         std::shared_ptr<const media::FormatDescription> hint,
                         std::shared_ptr<const ResolvedSettings> resolved)
    : media_type_(type),
      output_settings_(std::move(settings)),
      hint_(std::move(hint)),
      resolved_(std::move(resolved)) {}

std::shared_ptr<WriterInput> WriterInput::make(
    media::MediaType type, std::optional<base::Dict> output_settings,
    std::shared_ptr<const media::FormatDescription> source_format_hint) {
  auto resolved = resolve_settings(type, output_settings, source_format_hint.get());
  // Settings that cannot be resolved for this media type give no input at all.
  if (!resolved) return nullptr;
  return std::make_shared<WriterInput>(
      Passkey{}, type, std::move(output_settings), std::move(source_format_hint),
      std::make_shared<const ResolvedSettings>(std::move(*resolved)));
}

geo::Transform WriterInput::transform() const {
  std::lock_guard lock(mutex_);
  return transform_;
}

void WriterInput::set_transform(const geo::Transform& transform) {
  std::lock_guard lock(mutex_);
  transform_ = transform;
}

bool WriterInput::is_ready_for_more_media_data() const {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.lock();
  }
  // Only the pointer copy is made under the mutex; ready_for is called with the mutex released.
  return writer && writer->ready_for(*this);
}

bool WriterInput::append(media::SampleBufferRef sample) {
  // A null sample, or one of another media type, is refused with false.
  if (!sample || sample->media_type() != media_type_) return false;
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.lock();
  }
  if (!writer) return false;
  if (media_type_ == media::MediaType::video) {
    return writer->append_picture(*this, sample->image_buffer(), sample->presentation_time(),
                                  sample->total_duration());
  }
  return writer->append_audio(*this, std::move(sample));
}

void WriterInput::mark_as_finished() { finished_ = true; }

void WriterInput::request_media_data_when_ready(dispatch::QueueRef queue,
                                                std::function<void()> block) {
  {
    std::lock_guard lock(mutex_);
    request_queue_ = std::move(queue);
    request_block_ = std::move(block);
    // Clearing the flag makes a wake_requests arriving before the scheduled run do nothing, since
    // that run already covers it.
    request_waiting_ = false;
  }
  schedule_requests();
}

void WriterInput::schedule_requests() {
  dispatch::QueueRef queue;
  {
    std::lock_guard lock(mutex_);
    queue = request_queue_;
  }
  // The closure holds a strong reference, so the input lives until the queued run ends.
  if (queue) queue->async([self = shared_from_this()] { self->run_requests(); });
}

void WriterInput::run_requests() {
  std::function<void()> block;
  {
    std::lock_guard lock(mutex_);
    block = request_block_;
  }
  if (!block) return;
  while (!finished_ && is_ready_for_more_media_data()) block();
  // A writer that has stopped takes no more data: one more call lets the requester see that.
  if (!finished_ && writer_has_stopped()) block();
  std::unique_lock lock(mutex_);
  if (finished_) {
    // Dropping the block and queue on finish makes later wakes and schedules do nothing.
    request_block_ = nullptr;
    request_queue_ = nullptr;
    return;
  }
  request_waiting_ = true;
  lock.unlock();
  // Room may have come between the last check and the flag: look once more.
  if (is_ready_for_more_media_data()) wake_requests();
}

bool WriterInput::writer_has_stopped() const {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.lock();
  }
  if (!writer) return false;
  const WriterStatus status = writer->status();
  return status == WriterStatus::failed || status == WriterStatus::cancelled ||
         status == WriterStatus::completed;
}

void WriterInput::wake_requests() {
  {
    std::lock_guard lock(mutex_);
    // Only one run is scheduled per wait: a second wake before that run finds the flag already
    // false.
    if (!request_waiting_) return;
    request_waiting_ = false;
  }
  schedule_requests();
}

}  // namespace plat::av
