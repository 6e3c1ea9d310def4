/*
 * Writes media files: inputs are attached before writing starts, `start_writing` makes the muxer
 * and opens one encoder and stream per input, and each accepted picture or audio sample becomes a
 * job on the writer's serial queue. The mutex guards the status, session times and the per-track
 * pending counts that limit queued jobs; the Engine's muxer and encoders are otherwise used on the
 * queue. `finish_writing` queues the file's completion behind the jobs, and a failure on the queue
 * abandons the muxer, closes the encoders and wakes the inputs' requesters.
 */
#include <plat/av/asset_writer.h>

#include <algorithm>
#include <unistd.h>

#include <plat/av/error.h>
#include <plat/av/settings_keys.h>
#include <plat/fs/files.h>
#include <plat/gfx/pixel_buffer.h>

#include "av/audio_encoder.h"
#include "av/audio_track.h"
#include "av/muxer.h"
#include "av/output_settings.h"
#include "av/picture.h"
#include "av/sim_state.h"
#include "av/video_encoder.h"
#include "av/video_track.h"

namespace plat::av {
namespace {

// Appends waiting for the writer's queue, per input, before it reports not ready.
constexpr int max_pending_video = 8;
// `ready_for` answers false once a track's queued jobs reach its limit.
constexpr int max_pending_audio = 32;

}  // namespace

// One input's encoding state. Counters are guarded by the writer's mutex; the rest is used only
// on the writer's queue.
struct WriterTrack {
  media::MediaType type = media::MediaType::video;
  ResolvedSettings settings;
  // Raised when an append queues a job and lowered by `job_done` when that job ends.
  int pending = 0;
  // The last picture time accepted on a video track; each later one must be greater.
  std::optional<int64_t> last_video_pts;
  // At most the encoder matching `type` is set, from a successful `start_writing` until the
  // encoders close.
  std::unique_ptr<VideoTrack> video;
  std::unique_ptr<AudioTrack> audio;
};

namespace {

// Opens the encoder of one track and adds its stream to the muxer.
base::Status open_track(WriterTrack& track, Muxer& muxer, const geo::Transform& transform,
                        bool has_video) {
  if (track.type == media::MediaType::video) {
    auto encoder = VideoEncoder::open(track.settings.video, muxer.wants_global_header());
    if (!encoder) return encoder.error();
    const auto stream = muxer.add_stream((*encoder)->context(), transform);
    if (!stream) return stream.error();
    track.video = std::make_unique<VideoTrack>(std::move(*encoder), *stream);
    return {};
  }
  auto encoder = AudioEncoder::open(track.settings.audio, muxer.wants_global_header());
  if (!encoder) return encoder.error();
  // Audio streams get no transform, and the audio track is told whether the file has any video
  // track.
  const auto stream = muxer.add_stream((*encoder)->context(), {});
  if (!stream) return stream.error();
  track.audio = std::make_unique<AudioTrack>(std::move(*encoder), *stream, has_video);
  return {};
}

// Why writing stopped: the file's failure, else the muxer's account in FFmpeg's words, else
// `what` (an encoder failed).
base::Error failure_of(const Muxer& muxer, const std::string& what) {
  if (muxer.file_error()) return write_error(*muxer.file_error());
  return make_error(ErrorCode::codec_failure, muxer.error().empty() ? what : muxer.error());
}

}  // namespace

struct AssetWriter::Engine {
  std::unique_ptr<Muxer> muxer;
  std::vector<WriterTrack> tracks;
  bool has_video = false;
  // Newest video time handed to the encoder, in encoder ticks.
  std::optional<int64_t> video_horizon;

  // How far the video has reached, for an audio track: in its samples.
  std::optional<int64_t> video_reached(const AudioTrack& track) const {
    // With no picture encoded yet there is nothing to report. For example, one second of video at
    // the encoder's time base becomes 48 000 for a 48 000 Hz track.
    if (!video_horizon) return std::nullopt;
    return av_rescale_q(*video_horizon, VideoEncoder::time_base,
                        AVRational{1, track.sample_rate()});
  }
};

AssetWriter::AssetWriter(Passkey, fs::Url url, FileType type,
                         std::shared_ptr<fs::ClaimedFile> claimed)
    : url_(std::move(url)),
      type_(type),
      claimed_(std::move(claimed)),
      queue_(dispatch::Queue::serial("plat.av.writer")),
      engine_(std::make_unique<Engine>()) {}

AssetWriter::~AssetWriter() {
  // A muxer still held here was neither finished nor reset, so its output is abandoned.
  if (engine_->muxer) engine_->muxer->abandon();
}

base::Result<std::shared_ptr<AssetWriter>> AssetWriter::make(const fs::Url& url, FileType type) {
  const auto refuse = [](ErrorCode code, std::string text) {
    return base::Result<std::shared_ptr<AssetWriter>>(make_error(code, std::move(text)));
  };
  // Checks run in order: injected failure, a directory URL, a missing parent directory, then an
  // existing name, which is refused rather than overwritten.
  if (sim_state::take_writer_creation_failure()) {
    return refuse(ErrorCode::cannot_open, "cannot create a writer for " + url.path());
  }
  if (url.is_directory()) return refuse(ErrorCode::invalid_argument, url.path() + " is a directory");
  if (!fs::is_directory(url.deleting_last_component().path())) {
    return refuse(ErrorCode::not_found, "no directory for " + url.path());
  }
  if (fs::name_exists(url.path())) {
    return refuse(ErrorCode::file_exists, url.path() + " exists");
  }
  return std::make_shared<AssetWriter>(Passkey{}, url, type, nullptr);
}

base::Result<std::shared_ptr<AssetWriter>> AssetWriter::make(
    std::shared_ptr<fs::ClaimedFile> claimed, FileType type) {
  // A claimed file skips the path checks; its path becomes the writer's file URL and the claim is
  // later handed to the muxer.
  if (sim_state::take_writer_creation_failure()) {
    return make_error(ErrorCode::cannot_open, "cannot create a writer for " + claimed->path());
  }
  fs::Url url = fs::Url::file(claimed->path());
  return std::make_shared<AssetWriter>(Passkey{}, std::move(url), type, std::move(claimed));
}

void AssetWriter::set_should_optimize_for_network_use(bool optimize) {
  std::lock_guard lock(mutex_);
  optimize_for_network_ = optimize;
}

bool AssetWriter::should_optimize_for_network_use() const {
  std::lock_guard lock(mutex_);
  return optimize_for_network_;
}

void AssetWriter::set_metadata(std::vector<MetadataItem> items) {
  std::lock_guard lock(mutex_);
  metadata_ = std::move(items);
}

std::vector<MetadataItem> AssetWriter::metadata() const {
  std::lock_guard lock(mutex_);
  return metadata_;
}

bool AssetWriter::can_add(const WriterInput& input) const {
  // Refused: an injected refusal, video in an m4a file, an input already attached to a writer or
  // given a track, and any writer past its start.
  if (sim_state::add_input_refused(input.media_type())) return false;
  if (type_ == FileType::m4a && input.media_type() == media::MediaType::video) return false;
  {
    std::lock_guard input_lock(input.mutex_);
    if (!input.writer_.expired() || input.track_ >= 0) return false;
  }
  std::lock_guard lock(mutex_);
  return status_ == WriterStatus::unknown;
}

void AssetWriter::add(std::shared_ptr<WriterInput> input) {
  // The writer's lock is taken before the input's. An input's track number is its index in both
  // `inputs_` and the engine's tracks, which `start_writing`, `ready_for` and `job_done` rely on
  // to pair them.
  std::lock_guard lock(mutex_);
  {
    std::lock_guard input_lock(input->mutex_);
    input->writer_ = weak_from_this();
    input->track_ = static_cast<int>(inputs_.size());
  }
  WriterTrack track;
  track.type = input->media_type();
  track.settings = *input->resolved_;
  engine_->tracks.push_back(std::move(track));
  inputs_.push_back(std::move(input));
}

std::vector<std::shared_ptr<WriterInput>> AssetWriter::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

bool AssetWriter::can_apply(const std::optional<base::Dict>& settings,
                            media::MediaType type) const {
  // Absent settings are accepted before any other check, even for video in an m4a file.
  if (!settings) return true;
  if (type_ == FileType::m4a && type == media::MediaType::video) return false;
  if (type == media::MediaType::video && !base::lookup(*settings, key::width)) {
    // A size may still come from a source format hint; check the rest with a stand-in size.
    base::Dict sized = *settings;
    // Width and height of 16 let the other keys be resolved when no size is given.
    sized[std::string(key::width)] = 16;
    sized[std::string(key::height)] = 16;
    return resolve_settings(type, sized, nullptr).has_value();
  }
  if (type == media::MediaType::audio) {
    base::Dict complete = *settings;
    // A missing sample rate or channel count is filled with 44 100 Hz and 2; given values are kept
    // by `try_emplace`.
    complete.try_emplace(std::string(key::sample_rate), 44'100);
    complete.try_emplace(std::string(key::channels), 2);
    return resolve_settings(type, complete, nullptr).has_value();
  }
  return resolve_settings(type, settings, nullptr).has_value();
}

void AssetWriter::fail_locked(base::Error error) {
  status_ = WriterStatus::failed;
  // The first error is kept; later failures only set the status.
  if (!error_) error_ = std::move(error);
}

bool AssetWriter::start_writing() {
  std::lock_guard lock(mutex_);
  // The whole start runs under the lock, so appends and status reads wait for it.
  if (status_ != WriterStatus::unknown) return false;
  if (sim_state::take_start_writing_failure()) {
    fail_locked(make_error(ErrorCode::cannot_open, "cannot start writing " + url_.path()));
    return false;
  }
  auto made = Muxer::make(url_.path(), type_, claimed_);
  if (!made) {
    fail_locked(made.error());
    return false;
  }
  engine_->muxer = std::move(*made);
  Muxer& muxer = *engine_->muxer;
  // Whether any track is video is settled before the first track opens, since each audio track is
  // told of it.
  engine_->has_video = std::ranges::any_of(engine_->tracks, [](const WriterTrack& track) {
    return track.type == media::MediaType::video;
  });
  for (size_t i = 0; i < engine_->tracks.size(); ++i) {
    WriterTrack& track = engine_->tracks[i];
    if (auto opened = open_track(track, muxer, inputs_[i]->transform(), engine_->has_video);
        !opened) {
      // The muxer is dropped and every encoder opened so far is closed.
      engine_->muxer.reset();
      close_encoders();
      fail_locked(opened.error());
      return false;
    }
  }
  for (const MetadataItem& item : metadata_) {
    const auto text_value = stored_text(item.value);
    // Values with no text form are not written; each other item is stored under "space.key", and a
    // common creation date holding a date is also written as "creation_time".
    if (!text_value) continue;
    muxer.set_metadata(std::string(to_string(item.key_space)) + "." + item.key, *text_value);
    if (item.key_space == KeySpace::common && item.key == common_key::creation_date &&
        item.value.is_date()) {
      muxer.set_metadata("creation_time", *text_value);
    }
  }
  if (auto started = muxer.start(optimize_for_network_); !started) {
    fail_locked(started.error());
    engine_->muxer.reset();
    close_encoders();
    return false;
  }
  status_ = WriterStatus::writing;
  // Requesters are woken once the status is writing, so they find the inputs ready.
  for (const auto& input : inputs_) input->wake_requests();
  return true;
}

void AssetWriter::start_session(media::Time source_time) {
  std::lock_guard lock(mutex_);
  // Only the first session start counts, while `end_session` keeps the latest end.
  if (!session_start_) session_start_ = source_time;
}

void AssetWriter::end_session(media::Time source_time) {
  std::lock_guard lock(mutex_);
  session_end_ = source_time;
}

WriterStatus AssetWriter::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<base::Error> AssetWriter::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool AssetWriter::ready_for(const WriterInput& input) const {
  if (input.finished_ || input.sim_not_ready_) return false;
  std::lock_guard lock(mutex_);
  // Ready only while writing, before `finish_writing`, for an attached input whose track has room.
  if (status_ != WriterStatus::writing || finishing_ || input.track_ < 0) return false;
  const WriterTrack& track = engine_->tracks[static_cast<size_t>(input.track_)];
  return track.pending <
         (track.type == media::MediaType::video ? max_pending_video : max_pending_audio);
}

bool AssetWriter::append_picture(WriterInput& input, std::shared_ptr<gfx::PixelBuffer> picture,
                                 media::Time time, media::Time duration) {
  if (!picture || !time.is_numeric() || !ready_for(input)) return false;
  if (input.sim_refused_appends_.take()) return false;
  std::unique_lock lock(mutex_);
  if (!session_start_ || status_ != WriterStatus::writing) return false;
  const media::Time relative = time - *session_start_;
  // A picture before the session start is dropped but reported as accepted; no job is queued for
  // it.
  if (relative < media::Time::zero()) return true;
  WriterTrack& track = engine_->tracks[static_cast<size_t>(input.track_)];
  const int64_t pts = ff::to_ticks(relative, VideoEncoder::time_base);
  // Times must rise strictly per track: a picture at the same tick as the last, or earlier, is
  // refused and leaves the last time unchanged.
  if (track.last_video_pts && pts <= *track.last_video_pts) return false;
  track.last_video_pts = pts;
  // The count rises before the lock is released, so `ready_for` sees the job at once; `job_done`
  // lowers it.
  ++track.pending;
  lock.unlock();
  // Without a positive numeric duration the encoder gets 0 as the picture's own length.
  const int64_t own = duration.is_numeric() && duration > media::Time::zero()
                          ? ff::to_ticks(duration, VideoEncoder::time_base)
                          : 0;
  // The job holds the writer, so the writer lives until the job has run.
  queue_->async([self = shared_from_this(), index = input.track_, picture = std::move(picture),
                 pts, own] { self->encode_picture(index, *picture, pts, own); });
  return true;
}

bool AssetWriter::append_audio(WriterInput& input, media::SampleBufferRef sample) {
  if (!sample || !sample->audio_block() || !sample->format_description()) return false;
  const auto asbd = sample->format_description()->audio_description();
  const media::Time time = sample->presentation_time();
  if (!asbd || asbd->sample_rate <= 0 || !time.is_numeric() || !ready_for(input)) return false;
  if (input.sim_refused_appends_.take()) return false;
  std::unique_lock lock(mutex_);
  if (!session_start_ || status_ != WriterStatus::writing) return false;
  WriterTrack& track = engine_->tracks[static_cast<size_t>(input.track_)];
  const media::Time relative = time - *session_start_;
  // The position is counted at the output's sample rate: 0.5 s after the session start at 48 000
  // Hz gives 24 000.
  const int64_t position = relative.converted(track.settings.audio.sample_rate).value;
  ++track.pending;
  lock.unlock();
  queue_->async([self = shared_from_this(), index = input.track_, sample = std::move(sample),
                 rate = asbd->sample_rate, position] {
    self->encode_audio(index, *sample->audio_block(), rate, position);
  });
  return true;
}

bool AssetWriter::still_writing() const {
  std::lock_guard lock(mutex_);
  return status_ == WriterStatus::writing;
}

void AssetWriter::job_done(int index) {
  std::shared_ptr<WriterInput> input;
  {
    std::lock_guard lock(mutex_);
    // The count falls before the requesters are woken, outside the lock, so a woken requester can
    // find room.
    --engine_->tracks[static_cast<size_t>(index)].pending;
    input = inputs_[static_cast<size_t>(index)];
  }
  input->wake_requests();
}

void AssetWriter::fail_from_queue(const std::string& what) {
  {
    std::lock_guard lock(mutex_);
    // Only the first failure while writing is recorded and cleans up; a cancelled or already
    // failed writer is left as it is.
    if (status_ != WriterStatus::writing) return;
    const Muxer& muxer = *engine_->muxer;
    fail_locked(failure_of(muxer, what));
  }
  // The muxer is abandoned outside the lock; this runs on the writer's queue, where the muxer is
  // used.
  engine_->muxer->abandon();
  close_encoders();
  // Requesters waiting for room learn that the writer has stopped.
  for (const auto& input : inputs()) input->wake_requests();
}

bool AssetWriter::advance_audio() {
  for (WriterTrack& track : engine_->tracks) {
    if (!track.audio) continue;
    // Each audio track writes as far as the video has reached; the first failure stops the others.
    if (!track.audio->advance(*engine_->muxer, engine_->video_reached(*track.audio))) return false;
  }
  return true;
}

void AssetWriter::encode_picture(int index, gfx::PixelBuffer& picture, int64_t pts,
                                 int64_t own_duration) {
  // After a failure or cancellation the job does no work but still calls `job_done`, keeping the
  // pending count balanced.
  if (still_writing()) {
    VideoTrack& track = *engine_->tracks[static_cast<size_t>(index)].video;
    bool ok = true;
    Picture view;
    const bool locked = picture.lock(gfx::LockFlags::read_only);
    if (locked) view = picture_of(picture);
    // A picture without pixels is left out; the frame before it lasts until the next one.
    if (view.format != AV_PIX_FMT_NONE) ok = track.encode(*engine_->muxer, view, pts, own_duration);
    if (locked) picture.unlock(gfx::LockFlags::read_only);
    // The horizon moves to this picture's time even when the picture was left out.
    engine_->video_horizon = pts;
    ok = ok && advance_audio();
    if (!ok) fail_from_queue("cannot encode video");
  }
  job_done(index);
}

void AssetWriter::encode_audio(int index, const media::AudioBlock& block, double rate,
                               int64_t position) {
  if (still_writing()) {
    WriterTrack& track = engine_->tracks[static_cast<size_t>(index)];
    // The block goes with its own source rate, its output position and the video horizon.
    const bool ok = track.audio->add(*engine_->muxer, block, rate, position,
                                     engine_->video_reached(*track.audio));
    if (!ok) fail_from_queue("cannot encode audio");
  }
  job_done(index);
}

void AssetWriter::finish_writing(std::function<void()> completion) {
  {
    std::lock_guard lock(mutex_);
    // From here `ready_for` answers false, so appends are refused; the finishing block runs after
    // the jobs already on the serial queue.
    finishing_ = true;
  }
  queue_->async([self = shared_from_this(), completion = std::move(completion)] {
    self->complete_file();
    // The completion runs even when the file was not completed; the status tells the outcome.
    if (completion) completion();
  });
}

void AssetWriter::complete_file() {
  std::optional<media::Time> end;
  {
    std::lock_guard lock(mutex_);
    if (status_ != WriterStatus::writing) return;
    // The end is the session end minus the session start, set only when both were given.
    if (session_end_ && session_start_) end = *session_end_ - *session_start_;
  }
  bool ok = true;
  for (WriterTrack& track : engine_->tracks) {
    if (!ok) break;
    if (track.video) {
      std::optional<int64_t> end_ticks;
      // Each track is finished at that end, in video ticks or in the audio track's output samples;
      // without an end it gets none.
      if (end && end->is_numeric()) end_ticks = ff::to_ticks(*end, VideoEncoder::time_base);
      ok = track.video->finish(*engine_->muxer, end_ticks);
    } else if (track.audio) {
      std::optional<int64_t> end_samples;
      if (end && end->is_numeric()) {
        end_samples = end->converted(track.settings.audio.sample_rate).value;
      }
      ok = track.audio->finish(*engine_->muxer, end_samples);
    }
  }
  ok = ok && engine_->muxer->finish();
  const auto injected = sim_state::take_finish_failure();
  // An injected finish failure after a good finish removes the written file.
  if (injected && ok) ::unlink(url_.path().c_str());
  {
    std::lock_guard lock(mutex_);
    // A cancellation during finishing wins: the status stays cancelled, and `cancel_writing`
    // abandons the muxer.
    if (status_ != WriterStatus::writing) return;
    if (injected) {
      fail_locked(*injected);
    } else if (!ok) {
      fail_locked(failure_of(*engine_->muxer, "cannot finish " + url_.path()));
    } else {
      status_ = WriterStatus::completed;
    }
  }
  engine_->muxer.reset();
  close_encoders();
}

void AssetWriter::cancel_writing() {
  {
    std::lock_guard lock(mutex_);
    // Only a writer that has not yet failed, completed or been cancelled can be cancelled; others
    // keep their status.
    if (status_ != WriterStatus::unknown && status_ != WriterStatus::writing) return;
    status_ = WriterStatus::cancelled;
  }
  const auto close = [this] {
    if (engine_->muxer) engine_->muxer->abandon();
    close_encoders();
  };
  // From a block of the writer's own queue (a finish completion) the queue is already ours.
  if (dispatch::current_queue() == queue_) {
    close();
  } else {
    queue_->sync(close);
  }
}

void AssetWriter::close_encoders() {
  // Tracks stay listed with their encoders released, so track indexes held by inputs remain in
  // range.
  for (WriterTrack& track : engine_->tracks) {
    track.video.reset();
    track.audio.reset();
  }
}

}  // namespace plat::av
