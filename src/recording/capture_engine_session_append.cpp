// The writing half of CaptureEngineSession: video frames on the caller's thread, audio buffers
// on the session's audio queue.

#include <plat/dispatch/thread_check.h>
#include <plat/log/log.h>

#include <molk_zuzo/recording/capture_engine_session.h>

#include "recording/sample_buffer_retiming.h"

namespace molk_zuzo {

namespace {

using plat::media::SampleBufferRef;
using plat::media::Time;

// Audio kept for a later attempt is bounded to about this much.
constexpr double kMaxSkippedAudioSeconds = 1.0;

// Sums the buffers' total durations in seconds; this bounds the retry list.
double total_seconds(const std::vector<SampleBufferRef>& buffers) {
  double seconds = 0;
  for (const SampleBufferRef& buffer : buffers) seconds += buffer->total_duration().seconds();
  return seconds;
}

}  // namespace

void CaptureEngineSession::append_video(const SampleBufferRef& sample_buffer,
                                        std::shared_ptr<plat::gfx::PixelBuffer> custom_image_buffer,
                                        Time min_frame_duration,
                                        const AppendCompletion& completion) {
  // A custom image, when given, replaces the sample buffer's own image, but the sample buffer
  // still supplies the timestamp.
  auto image = custom_image_buffer ? std::move(custom_image_buffer) : sample_buffer->image_buffer();
  const bool appended =
      append_video_frame(sample_buffer->presentation_time(), std::move(image), min_frame_duration);
  if (completion) completion(appended);
}

void CaptureEngineSession::append_video(std::shared_ptr<plat::gfx::PixelBuffer> pixel_buffer,
                                        std::shared_ptr<plat::gfx::PixelBuffer> custom_image_buffer,
                                        double timestamp, Time min_frame_duration,
                                        const AppendCompletion& completion) {
  auto image = custom_image_buffer ? std::move(custom_image_buffer) : std::move(pixel_buffer);
  const bool appended =
      append_video_frame(Time::from_seconds(timestamp, min_frame_duration.timescale),
                         std::move(image), min_frame_duration);
  if (completion) completion(appended);
}

bool CaptureEngineSession::append_video_frame(Time buffer_time,
                                              std::shared_ptr<plat::gfx::PixelBuffer> image,
                                              Time min_frame_duration) {
  // Unlike append_audio, video is written synchronously and must be called on the session queue.
  plat::dispatch::check_queue(*session_queue_key_,
                              "CaptureEngineSession::append_video: on the session queue");
  std::lock_guard lock(mutex_);
  // The first frame or audio buffer of a clip sets the start time and starts the writer session.
  fix_start_locked(buffer_time);
  const Time write_time = buffer_time - time_offset_;
  Time frame_duration = min_frame_duration;
  if (video_configuration_) {
    const auto timescale = video_configuration_->timescale();
    // With a timescale other than 1, each frame counts as min_frame_duration * timescale, and
    // every frame after the first grows the offset by the difference, applied from the next frame
    // on. For 1/30 s frames at timescale 0.5, frames captured at 0, 1/30 and 2/30 s are written at
    // 0, 2/60 and 3/60 s. The offset grows even when the frame is then not appended.
    if (timescale && *timescale != 1.0) {
      const Time scaled = min_frame_duration * *timescale;
      if (current_clip_duration_.value > 0) {
        time_offset_ = time_offset_ + (min_frame_duration - scaled);
      }
      frame_duration = scaled;
    }
  }
  if (!video_input_ || !pixel_buffer_adapter_ || !video_input_->is_ready_for_more_media_data()) {
    return false;
  }
  if (!image || !pixel_buffer_adapter_->append(std::move(image), write_time)) return false;
  // The duration runs from the start timestamp to the end of this frame at its scaled length.
  current_clip_duration_ = (write_time + frame_duration) - start_timestamp_;
  last_video_timestamp_ = buffer_time;
  current_clip_has_video_ = true;
  return true;
}

void CaptureEngineSession::append_audio(const SampleBufferRef& sample_buffer,
                                        AppendCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    // The start is fixed on the caller's thread before the queue hop, so it is this buffer's time
    // even while earlier batches are still queued.
    fix_start_locked(sample_buffer->presentation_time());
  }
  audio_queue_->async(
      [self = shared_from_this(), sample_buffer, completion = std::move(completion)] {
        self->write_audio_batch(sample_buffer, completion);
      });
}

void CaptureEngineSession::write_audio_batch(const SampleBufferRef& sample_buffer,
                                             const AppendCompletion& completion) {
  bool all_written = true;
  {
    std::lock_guard lock(mutex_);
    // Buffers that failed earlier are retried first, in their original order, before the new one.
    std::vector<SampleBufferRef> batch = std::move(skipped_audio_buffers_);
    skipped_audio_buffers_.clear();
    batch.push_back(sample_buffer);
    std::vector<SampleBufferRef> failed;
    for (const SampleBufferRef& buffer : batch) {
      const Time duration = buffer->total_duration();
      const SampleBufferRef shifted = create_sample_buffer(buffer, time_offset_, duration);
      // A buffer that cannot be retimed is dropped and not kept for retry.
      if (!shifted) continue;
      const Time end = shifted->presentation_time() + duration;
      if (audio_input_ && audio_input_->is_ready_for_more_media_data() &&
          audio_input_->append(shifted)) {
        last_audio_timestamp_ = end;
        // Audio sets the clip duration only while the clip has no video; otherwise video frames
        // set it.
        if (!current_clip_has_video_) current_clip_duration_ = end - start_timestamp_;
        current_clip_has_audio_ = true;
      } else {
        // The original buffer is kept, so a retry retimes it with the offset current at that time.
        failed.push_back(buffer);
      }
    }
    all_written = failed.empty();
    keep_skipped_audio_locked(std::move(failed));
  }
  if (completion) completion(all_written);
}

void CaptureEngineSession::keep_skipped_audio_locked(std::vector<SampleBufferRef> failed) {
  skipped_audio_buffers_ = std::move(failed);
  bool dropped = false;
  while (skipped_audio_buffers_.size() > 1 &&
         total_seconds(skipped_audio_buffers_) > kMaxSkippedAudioSeconds) {
    skipped_audio_buffers_.erase(skipped_audio_buffers_.begin());
    dropped = true;
  }
  // The drop is logged once, until clear_clip_locked resets the flag.
  if (dropped && !skipped_audio_dropped_) {
    skipped_audio_dropped_ = true;
    plat::log::print(
        "CaptureEngineSession, audio that could not be written for over a second was dropped");
  }
}

void CaptureEngineSession::fix_start_locked(Time time) {
  // Only the first call after the start was cleared does anything; with no writer yet, the time is
  // still kept as the start.
  if (start_timestamp_.is_valid()) return;
  start_timestamp_ = time;
  if (writer_) writer_->start_session(time);
}

}  // namespace molk_zuzo
