/*
 * Runs one capture session's camera and microphone on a private serial queue. start opens the
 * sources synchronously, then starts pacing. Paced devices capture on timers set for their next
 * due media time; manual devices capture only as many times as emit asks. Each capture becomes a
 * sample buffer handed to the preview, photo and data outputs. Queued work holds a weak pointer,
 * so a released run stops its timers. stopped_ and paused_ end every loop; fail stops the run and
 * tells the session once.
 */
#include "capture/capture_run.h"

#include <mutex>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/clock/clock.h>

#include "capture/delivery_gate.h"
#include "capture/frame_pool.h"
#include "capture/running_captures.h"
#include "capture/source_errors.h"

namespace plat::capture::detail {

namespace {

constexpr const char* frame_index_key = "sim.frame_index";
// Video times count one billion units a second.
constexpr int32_t video_timescale = 1'000'000'000;
// How long a live camera may keep failing its reads before it counts as gone.
constexpr double live_failure_tolerance_seconds = 1.0;
// How far a paced microphone's blocks may fall behind the media clock before it starts again at
// the present.
constexpr double audio_catch_up_seconds = 0.25;

double frames_per_second(const Device& device) {
  const double seconds = device.active_min_frame_duration().seconds();
  // A device with no minimum frame duration is paced at 30 fps.
  return seconds > 0 ? 1.0 / seconds : 30.0;
}

}  // namespace

// State of the open camera; replaced whole when the active format changes size.
struct CaptureRun::VideoLane {
  DevicePtr device;
  std::unique_ptr<VideoSource> source;
  std::shared_ptr<FramePool> pool;
  std::shared_ptr<const media::FormatDescription> description;
  media::Dimensions size;
  // Captures asked for by emit and not yet done.
  int pending = 0;
  // Set when every pool frame was in use; buffer_freed clears it and resumes capturing.
  bool waiting_for_buffer = false;
  // Media time of the next paced frame.
  double next_due = 0;
  // Media time of the first of the live camera's reads that have failed since its last frame.
  std::optional<double> failing_since;
};

struct CaptureRun::AudioLane {
  DevicePtr device;
  std::unique_ptr<AudioSource> source;
  AudioFormat format;
  std::shared_ptr<const media::FormatDescription> description;
  int pending = 0;
  double next_due = 0;
  // Frames in the last block read, so tick_audio can advance next_due by that block's length.
  int64_t last_block_frames = 0;
};

std::shared_ptr<CaptureRun> CaptureRun::make(Plan plan) {
  return std::make_shared<CaptureRun>(std::move(plan));
}

CaptureRun::CaptureRun(Plan plan)
    : plan_(std::move(plan)), queue_(dispatch::Queue::serial("plat.capture.session")) {}

CaptureRun::~CaptureRun() = default;

base::Status CaptureRun::start() {
  base::Status status;
  queue_->sync([&] {
    status = open_video();
    if (status) status = open_audio();
    // If audio fails after video opened, this closes the video source too.
    if (!status) close_sources();
  });
  if (!status) return status;
  running_captures::add(shared_from_this());
  std::weak_ptr<CaptureRun> weak = weak_from_this();
  // Pacing begins on the queue after start returns; a run released by then skips it.
  queue_->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->start_pacing();
  });
  return {};
}

void CaptureRun::stop() {
  running_captures::remove(this);
  queue_->sync([this] {
    // Set on the queue, so any tick or drain queued after this returns without capturing.
    stopped_ = true;
    close_sources();
  });
  release_photo_frame();
}

void CaptureRun::release_photo_frame() {
  if (plan_.photo_output && plan_.photo_connection) plan_.photo_output->keep_frame(nullptr);
}

void CaptureRun::set_paused(bool paused) {
  std::weak_ptr<CaptureRun> weak = weak_from_this();
  queue_->async([weak, paused] {
    auto self = weak.lock();
    // Setting the same state again does nothing; resuming restarts pacing from the present.
    if (!self || self->paused_ == paused) return;
    self->paused_ = paused;
    if (!paused) self->start_pacing();
  });
}

void CaptureRun::emit(const Device& device, int count) {
  std::weak_ptr<CaptureRun> weak = weak_from_this();
  const Device* target = &device;
  // target is only compared by address until it matches a lane's device, which the lane keeps
  // alive, so a pointer to a gone device is never dereferenced.
  queue_->async([weak, target, count] {
    auto self = weak.lock();
    if (!self || self->stopped_ || self->paused_) return;
    if (self->video_ && self->video_->device.get() == target &&
        target->spec().emission == Emission::manual) {
      self->video_->pending += count;
      self->drain_video();
    }
    if (self->audio_ && self->audio_->device.get() == target &&
        target->spec().emission == Emission::manual) {
      self->audio_->pending += count;
      self->drain_audio();
    }
  });
}

void CaptureRun::start_pacing() {
  const double now = clock::media_now();
  if (video_ && video_->device->spec().emission == Emission::paced) {
    video_->next_due = now;
    tick_video();
  }
  if (audio_ && audio_->device->spec().emission == Emission::paced) {
    audio_->next_due = now;
    tick_audio();
  }
}

base::Status CaptureRun::open_video() {
  if (!plan_.camera) return {};
  auto lane = std::make_unique<VideoLane>();
  lane->device = plan_.camera->device();
  const auto format = lane->device->active_format();
  if (!format || !lane->device->spec().video_source)
    return source_error(ErrorCode::source_unavailable, lane->device->unique_id() + ": no source");
  lane->size = format->dimensions;
  lane->description = format->description();
  lane->source = lane->device->spec().video_source();
  const FrameRequest request{lane->size.width, lane->size.height,
                             frames_per_second(*lane->device)};
  if (auto status = lane->source->open(request); !status) return status;
  const int capacity =
      (plan_.video_output ? plan_.video_output->pool_size() : VideoDataOutput::default_pool_size) +
      (plan_.photo_connection ? 1 : 0) + (plan_.preview.expired() ? 0 : 1);
  std::weak_ptr<CaptureRun> weak = weak_from_this();
  // The free callback holds a weak pointer, so frames freed after the run is gone do nothing.
  lane->pool = FramePool::make(lane->size.width, lane->size.height, capacity, [weak] {
    if (auto self = weak.lock()) self->buffer_freed();
  });
  plan_.camera->ports().front()->set_format_description(lane->description);
  video_ = std::move(lane);
  return {};
}

base::Status CaptureRun::open_audio() {
  if (!plan_.microphone) return {};
  auto lane = std::make_unique<AudioLane>();
  lane->device = plan_.microphone->device();
  if (!lane->device->spec().audio_source)
    return source_error(ErrorCode::source_unavailable, lane->device->unique_id() + ": no source");
  lane->source = lane->device->spec().audio_source();
  auto format = lane->source->open();
  if (!format) return format.error();
  lane->format = format.value();
  // Audio is described as 16-bit integer PCM at the source's rate and channel count.
  lane->description = media::FormatDescription::make_audio(media::AudioStreamDescription::pcm(
      lane->format.sample_rate, lane->format.channels, media::SampleFormat::int16));
  plan_.microphone->ports().front()->set_format_description(lane->description);
  audio_ = std::move(lane);
  return {};
}

void CaptureRun::close_sources() {
  if (video_ && video_->source) video_->source->close();
  if (audio_ && audio_->source) audio_->source->close();
}

CaptureRun::Step CaptureRun::capture_video() {
  VideoLane& lane = *video_;
  const auto format = lane.device->active_format();
  if (format && !(format->dimensions == lane.size)) {
    // The active format changed while running: reopen at the new size.
    const int pending = lane.pending;
    lane.source->close();
    video_.reset();
    if (auto status = open_video(); !status) {
      fail(status.error());
      return Step::failed;
    }
    video_->pending = pending;
    // The new lane's size matches the format, so the retry captures normally.
    return capture_video();
  }
  auto slot = lane.pool->acquire();
  // Every pool frame is still in use downstream.
  if (!slot) return Step::no_buffer;
  auto frame = lane.source->read_into(slot->picture);
  if (!frame) {
    if (tolerates(lane, frame.error())) return Step::skipped;
    fail(frame.error());
    return Step::failed;
  }
  lane.failing_since.reset();
  const auto connection = plan_.video_connection;
  const bool flipped = connection && connection->is_mirrored();
  // Mirroring flips the picture horizontally in place, before the preview and outputs see it.
  if (flipped) cv::flip(slot->picture, slot->picture, 1);
  if (const auto preview = plan_.preview.lock()) preview->show_frame(slot->buffer, flipped);
  const double fps = frames_per_second(*lane.device);
  // Duration is one frame (1/30 s at 30 fps) and presentation time is the current media time;
  // there is no decode time.
  auto buffer = media::SampleBuffer::make_video(
      slot->buffer, lane.description,
      {media::Time::make(1, static_cast<int32_t>(fps)),
       media::Time::from_seconds(clock::media_now(), video_timescale), media::Time::invalid()},
      plan_.generation);
  if (frame->frame_index)
    buffer = buffer->with_attachment(frame_index_key, *frame->frame_index,
                                     media::AttachmentMode::should_not_propagate);
  for (auto& [key, value] : sim::frame_attachments())
    buffer = buffer->with_attachment(key, value, media::AttachmentMode::should_propagate);
  // The photo output keeps the newest frame, replaced on each capture and released on stop or
  // failure.
  if (plan_.photo_output && plan_.photo_connection) plan_.photo_output->keep_frame(buffer);
  if (plan_.video_output && connection)
    plan_.video_output->deliver(std::move(buffer), connection, plan_.gate);
  return Step::captured;
}

CaptureRun::Step CaptureRun::capture_audio() {
  AudioLane& lane = *audio_;
  auto block = lane.source->read();
  if (!block) {
    fail(block.error());
    return Step::failed;
  }
  lane.last_block_frames = block.value()->frame_count();
  // A paced block starts where the one before ended: its due time, when the capture queue came
  // to read it a little late, so that the samples stay one continuous run. A source that fell
  // further behind starts again at the present, leaving a gap as an overrun microphone does.
  const double now = clock::media_now();
  const bool paced = lane.device->spec().emission == Emission::paced;
  // E.g. a block read 0.1 s late is stamped at its due time; one read 0.3 s late, past 0.25 s,
  // starts again at now.
  if (paced && now - lane.next_due > audio_catch_up_seconds) lane.next_due = now;
  auto buffer = media::SampleBuffer::make_audio(
      block.value(), lane.description,
      media::Time::from_seconds(paced ? lane.next_due : now,
                                static_cast<int32_t>(lane.format.sample_rate)),
      plan_.generation);
  if (plan_.audio_output && plan_.audio_connection)
    plan_.audio_output->deliver(std::move(buffer), plan_.audio_connection, plan_.gate);
  return Step::captured;
}

// A live camera's failed reads are skipped for a while (a glitch, a damaged packet); one that
// keeps failing is gone. A recorded source fails at once, and an end is an end.
bool CaptureRun::tolerates(VideoLane& lane, const base::Error& error) {
  // Only a live source's source_failed errors of this domain are tolerated; anything else fails at
  // once.
  if (!lane.source->is_live() || error.domain != error_domain ||
      error.code != static_cast<int>(ErrorCode::source_failed))
    return false;
  const double now = clock::media_now();
  // failing_since is cleared by each good read, so the second counts one unbroken run of failures:
  // reads failing from 5.0 s to 5.9 s are skipped, and one at 6.0 s fails.
  if (!lane.failing_since) lane.failing_since = now;
  return now - *lane.failing_since < live_failure_tolerance_seconds;
}

void CaptureRun::drain_video() {
  while (!stopped_ && !paused_ && video_ && video_->pending > 0) {
    const Step step = capture_video();
    if (step == Step::no_buffer) {
      // pending is kept; buffer_freed resumes the drain.
      video_->waiting_for_buffer = true;
      return;
    }
    // fail has already stopped the run, so the loop condition would end it too.
    if (step == Step::failed) return;
    // A skipped read counts as done as well.
    --video_->pending;
  }
}

void CaptureRun::drain_audio() {
  while (!stopped_ && !paused_ && audio_ && audio_->pending > 0) {
    if (capture_audio() == Step::failed) return;
    --audio_->pending;
  }
}

void CaptureRun::tick_video() {
  if (stopped_ || paused_ || !video_) return;
  const Step step = capture_video();
  if (step == Step::failed) return;
  // A live source with no free frame drops this one and keeps its timing, as a camera does.
  if (step == Step::no_buffer && !video_->source->is_live()) {
    // A recorded source waits for the consumer; the freed buffer resumes the ticks.
    video_->waiting_for_buffer = true;
    return;
  }
  // Advancing from the previous due time, not from now, keeps lateness from adding up across
  // frames.
  video_->next_due += 1.0 / frames_per_second(*video_->device);
  std::weak_ptr<CaptureRun> weak = weak_from_this();
  queue_->async_after(video_->next_due - clock::media_now(), [weak] {
    if (auto self = weak.lock()) self->tick_video();
  });
}

void CaptureRun::tick_audio() {
  if (stopped_ || paused_ || !audio_) return;
  if (capture_audio() == Step::failed) return;
  audio_->next_due +=
      static_cast<double>(audio_->last_block_frames) / audio_->format.sample_rate;
  std::weak_ptr<CaptureRun> weak = weak_from_this();
  queue_->async_after(audio_->next_due - clock::media_now(), [weak] {
    if (auto self = weak.lock()) self->tick_audio();
  });
}

void CaptureRun::buffer_freed() {
  std::weak_ptr<CaptureRun> weak = weak_from_this();
  queue_->async([weak] {
    auto self = weak.lock();
    // Only a lane that stalled for a buffer resumes; other frees are ignored.
    if (!self || !self->video_ || !self->video_->waiting_for_buffer) return;
    self->video_->waiting_for_buffer = false;
    if (self->video_->device->spec().emission == Emission::manual)
      self->drain_video();
    else
      self->tick_video();
  });
}

void CaptureRun::fail(const base::Error& error) {
  // Only the first failure acts; later ones, and failures after stop, are ignored.
  if (stopped_) return;
  stopped_ = true;
  close_sources();
  release_photo_frame();
  running_captures::remove(this);
  // The session hears of it only if it still exists.
  if (auto session = plan_.session.lock()) session->source_stopped(*this, error);
}

}  // namespace plat::capture::detail
